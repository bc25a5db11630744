#!/usr/bin/env bash
# Builds everything and runs Kelvo Setup under Wine. With a display the
# installer shows there until it is closed. Without one it walks the whole
# wizard by itself on a virtual display, in a fresh prefix of its own, keeps
# a picture of every page and prints what the install left behind.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64
build=build/win64
setup=$build/src/app/kelvo_setup.exe

if [ -n "${DISPLAY:-}" ]; then
  exec scripts/wine-run.sh "$PWD/$build/wineprefix" "$setup"
fi

shots=$PWD/$build/run-screenshots
echo "No display: walking the wizard on a virtual one; pictures go to $shots"
exec /usr/bin/python3 tests/e2e/e2e.py walk --exe "$setup" \
  --probe "$build/tests/e2e/window_probe.exe" --prefix "$PWD/$build/run-prefix" \
  --pictures resources/png --shots "$shots"
