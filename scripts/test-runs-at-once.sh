#!/usr/bin/env bash
# Two ctest runs of a few quick tests in one build folder at the same time,
# while this run goes on too: every run keeps its files in a temporary folder
# of its own, so all pass, and this run's folder is still there after.
#   test-runs-at-once.sh CTEST BUILD REGEX
set -uo pipefail
ctest=${1:?usage: $0 CTEST BUILD REGEX}
build=${2:?usage: $0 CTEST BUILD REGEX}
regex=${3:?usage: $0 CTEST BUILD REGEX}
# This run's own folder (the one ctest's run made), and a file of this test in
# it that the other runs must leave alone.
own=${TMPDIR:-/tmp}
[ -d "$own/run-$PPID" ] && own=$own/run-$PPID
logs=$(mktemp -d "$own/at-once-XXXXXX") || exit 1
trap 'rm -rf "$logs"' EXIT
"$ctest" --test-dir "$build" -R "$regex" --output-on-failure >"$logs/a" 2>&1 &
a=$!
"$ctest" --test-dir "$build" -R "$regex" --output-on-failure >"$logs/b" 2>&1 &
b=$!
wait "$a"; ra=$?
wait "$b"; rb=$?
fail=0
for r in a b; do
  rc=$ra; [ "$r" = b ] && rc=$rb
  if [ "$rc" -ne 0 ] || ! grep -q "100% tests passed" "$logs/$r"; then
    echo "FAIL: run $r (rc $rc):"; cat "$logs/$r"; fail=1
  fi
  # The runs' own fixture steps ran (the runs had their own folders).
  grep -q "TempFolder.LeftEmptyByEveryTest" "$logs/$r" || { echo "FAIL: run $r did not check its folder"; fail=1; }
done
if [ ! -d "$logs" ]; then
  echo "FAIL: this run's temporary folder $own was emptied by the others"; fail=1
fi
[ "$fail" -eq 0 ] && echo "both runs passed"
exit "$fail"
