#!/usr/bin/env bash
# The test run's own temporary folder (every test gets it as TMPDIR):
#   prepare DIR  makes it afresh before the first test;
#   check DIR    after the last test, fails naming every file a test left in
#                it (kept for a look until the next run), else removes it.
#                A test killed by its time limit cleans nothing up: its files
#                are named here too.
set -uo pipefail
what=${1:-}
dir=${2:-}
if [ -z "$dir" ] || [ "$dir" = / ]; then
  echo "usage: $0 prepare|check DIR" >&2
  exit 2
fi
case "$what" in
  prepare)
    rm -rf -- "$dir" && mkdir -p -- "$dir"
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
    ;;
  *)
    echo "usage: $0 prepare|check DIR" >&2
    exit 2
    ;;
esac
