#!/usr/bin/env bash
# Builds everything and runs Kelvo Setup under Wine. With a display the
# installer shows there until it is closed; without one it runs on a virtual
# display for a few seconds and a screenshot is saved for you to look at.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64
run=scripts/wine-run.sh
prefix=$PWD/build/win64/wineprefix
setup=build/win64/src/app/kelvo_setup.exe

if [ -n "${DISPLAY:-}" ]; then
  exec "$run" "$prefix" "$setup"
fi

shot=$PWD/build/win64/run-screenshot.png
echo "No display: running $setup on a virtual one; the screenshot goes to $shot"
"$run" "$prefix" "$setup" &
runner=$!
for _ in $(seq 1 30); do
  sleep 1
  [ -f "$prefix.xvfb" ] || continue
  display=$(cut -d' ' -f2 "$prefix.xvfb")
  if DISPLAY=$display xdotool search --name . >/dev/null 2>&1; then break; fi
done
sleep 3  # let the first paint land
DISPLAY=$(cut -d' ' -f2 "$prefix.xvfb") import -window root "$shot"
# Closing the prefix's programs ends the run and its cleanup.
WINEPREFIX=$prefix /usr/lib/wine/wineserver -k || true
wait "$runner" || true
echo "Saved $shot"
