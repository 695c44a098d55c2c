#!/usr/bin/env bash
# The test run's own temporary folder: every test of a ctest run gets the
# build's temporary folder BASE as TMPDIR and keeps its files in the run's
# own folder inside it, BASE/run-<ctest's process id> (the test processes,
# children of ctest as this script is, find it by their parent's id), so
# runs in one build folder at the same time never touch each other's files.
#   prepare BASE  makes the run's folder afresh before the first test, and
#                 removes the folders of runs that no longer run;
#   check BASE    after the last test, fails naming every file a test left in
#                 the run's folder (kept for a look until a later run),
#                 else removes it.
#                 A test killed by its time limit cleans nothing up: its
#                 files are named here too.
set -uo pipefail
what=${1:-}
base=${2:-}
if [ -z "$base" ] || [ "$base" = / ]; then
  echo "usage: $0 prepare|check BASE" >&2
  exit 2
fi
run=$PPID
dir=$base/run-$run
case "$what" in
  prepare)
    mkdir -p -- "$base" || exit 1
    for old in "$base"/run-*; do
      [ -d "$old" ] || continue
      pid=${old##*/run-}
      case "$pid" in '' | *[!0-9]*) continue ;; esac
      [ "$pid" = "$run" ] && continue
      kill -0 "$pid" 2>/dev/null || rm -rf -- "$old"
    done
    rm -rf -- "$dir" && mkdir -- "$dir"
    ;;
  check)
    if [ ! -d "$dir" ]; then
      echo "the temporary folder $dir is gone: a test removed it"
      exit 1
    fi
    left=$(cd "$dir" && find . -mindepth 1 -maxdepth 2 | sort)
    if [ -n "$left" ]; then
      echo "tests left these in the temporary folder (TMPDIR):"
      echo "$left"
      exit 1
    fi
    rmdir -- "$dir"
    rmdir -- "$base" 2>/dev/null || true
    ;;
  *)
    echo "usage: $0 prepare|check BASE" >&2
    exit 2
    ;;
esac
