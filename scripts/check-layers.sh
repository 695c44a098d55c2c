#!/usr/bin/env bash
# Fails on any #include of a folder that the including file's folder may not
# include by the layer order in layers.txt. Usage: check-layers.sh [SRC_DIR]
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
src=${src%/}
layers="$src/layers.txt"
if [ ! -f "$layers" ]; then
  echo "check-layers: no $layers" >&2
  exit 2
fi
# grep prints file:line:text for every quoted include that names a folder.
grep -rnE --include='*.cpp' --include='*.h' --include='*.c' --include='*.inc' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/' "$src" |
  awk -F: -v root="$src/" -v layers="$layers" '
BEGIN {
  while ((getline line < layers) > 0) {
    sub(/#.*/, "", line)
    if (line !~ /:/) continue
    name = substr(line, 1, index(line, ":") - 1); gsub(/[[:space:]]/, "", name)
    known[name] = 1
    n = split(substr(line, index(line, ":") + 1), deps, /[[:space:]]+/)
    for (i = 1; i <= n; i++) if (deps[i] != "") allow[name, deps[i]] = 1
  }
  bad = 0
}
{
  file = $1; lineno = $2
  text = $0; sub(/^[^:]*:[^:]*:/, "", text)
  rel = substr(file, length(root) + 1)
  own = index(rel, "/") ? substr(rel, 1, index(rel, "/") - 1) : "."
  match(text, /"[^"]*"/); inc = substr(text, RSTART + 1, RLENGTH - 2)
  if (inc ~ /^\.\.?\//) {
    printf "%s:%s: relative include \"%s\": name the folder instead\n", rel, lineno, inc
    bad = 1; next
  }
  dst = substr(inc, 1, index(inc, "/") - 1)
  if (!(own in known)) {
    if (!(own in unlisted)) printf "%s:%s: folder %s is not in layers.txt\n", rel, lineno, own
    unlisted[own] = 1; bad = 1; next
  }
  if (!(dst in known) || dst == own || allow[own, dst] || allow[own, "*"]) next
  printf "%s:%s: %s may not include %s (\"%s\")\n", rel, lineno, own, dst, inc
  bad = 1
}
END { exit bad }
'
