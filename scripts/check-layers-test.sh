#!/usr/bin/env bash
# The layer check on a tiny tree: a clean tree passes; a planted upward
# include, a relative include and a folder missing from the order each fail,
# naming the file and line.
set -uo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check-layers.sh"
# The run's own temporary folder inside the build's, when ctest made one.
if [ -n "${TMPDIR:-}" ] && [ -d "$TMPDIR/run-$PPID" ]; then export TMPDIR="$TMPDIR/run-$PPID"; fi
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/core" "$tree/src/gui/panels" "$tree/src/engine"
printf 'core:\ngui: core\nengine: *\n' > "$tree/src/layers.txt"
printf '#pragma once\n' > "$tree/src/core/a.h"
printf '#include "gui/panels/b.h"\n#include "core/a.h"\n#include <cstdio>\n' > "$tree/src/gui/b.cpp"
printf '#pragma once\n#include "core/a.h"\n' > "$tree/src/gui/panels/b.h"
printf '#include "gui/panels/b.h"\n#include "core/a.h"\n' > "$tree/src/engine/e.cpp"
fail=0
expect() {  # expect WANT_RC WANT_TEXT: runs the check, compares
  out=$(bash "$check" "$tree/src" 2>&1); rc=$?
  if [ "$rc" -ne "$1" ] || ! grep -qF -- "$2" <<<"$out"; then
    echo "FAIL: wanted rc $1 and \"$2\"; got rc $rc: $out"; fail=1
  fi
}
expect 0 ""
printf '// up\n#include "core/a.h"\n#include "gui/panels/b.h"\n' > "$tree/src/core/c.cpp"
expect 1 'core/c.cpp:3: core may not include gui ("gui/panels/b.h")'
rm "$tree/src/core/c.cpp"
printf '#include "../gui/panels/b.h"\n' > "$tree/src/core/d.cpp"
expect 1 'core/d.cpp:1: relative include'
rm "$tree/src/core/d.cpp"
mkdir "$tree/src/extra"; printf '#include "core/a.h"\n' > "$tree/src/extra/x.cpp"
expect 1 'folder extra is not in layers.txt'
rm -r "$tree/src/extra"
expect 0 ""
if [ $fail -eq 0 ]; then echo "4 passed, 0 failed"; else exit 1; fi
