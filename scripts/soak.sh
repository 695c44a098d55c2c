#!/bin/bash
# Runs the default show for a long while (SOAK_MINUTES, 60 by default) on a
# virtual X server and prints its resident memory every minute. Fails when the
# program ends before its time (a crash) or when its memory grows by more than
# 1 % over the figure taken after the first 5 minutes (the first minute's when
# the run is shorter).
set -u
BUILD=${BUILD:-build}
MINUTES=${SOAK_MINUTES:-60}
PROGRAM=$(realpath "$BUILD/vexaline")
dir=$(mktemp -d /tmp/vexaline-soak-XXXXXX)
display=:$((700 + RANDOM % 200))
Xvfb "$display" -screen 0 2048x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  [ -n "${show:-}" ] && kill "$show" 2>/dev/null && wait "$show" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
sleep 1
# The show's pack, and its replay with the `end` line turned into a jump back
# to the start (a file under dat/ is read before the pack's copy), so the show
# plays over and over for the whole run.
ln -s "$(realpath "$BUILD/vexaline.dat")" "$dir/vexaline.dat"
mkdir "$dir/dat"
sed 's/^\([0-9:.]*\),end\(\r*\)$/\1,goto,00:00:00.000\2/' "$(dirname "$0")/../dat/envelope.ctl" > "$dir/dat/envelope.ctl"
cd "$dir"
DISPLAY=$display XDG_RUNTIME_DIR=$dir HOME=$dir SDL_AUDIODRIVER=dummy "$PROGRAM" win 2>stderr.txt >/dev/null &
show=$!
base_minute=$(( MINUTES > 5 ? 5 : 1 ))
base=0
for ((m = 1; m <= MINUTES; m++)); do
  sleep 60
  if ! kill -0 "$show" 2>/dev/null; then
    wait "$show"
    echo "soak: the show ended after $m minutes with code $?"
    tail -20 stderr.txt
    show=
    exit 1
  fi
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$show/status")
  echo "soak: minute $m resident $rss kB"
  [ "$m" -eq "$base_minute" ] && base=$rss
  if [ "$base" -gt 0 ] && [ "$rss" -gt $(( base + base / 100 )) ]; then
    echo "soak: resident memory grew from $base kB to $rss kB"
    exit 1
  fi
done
echo "soak: $MINUTES minutes, no crash, no growth"
