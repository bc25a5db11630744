#!/usr/bin/env bash
# Installs what is missing, builds all presets and runs every test that can
# run here: native, win64 under Wine, and the fuzz corpus replay. win32 is
# built and linked only (this kernel cannot run 32-bit programs).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
for preset in native win64 win32 fuzz; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
for preset in native win64 fuzz; do
  echo "== test $preset"
  ctest --preset "$preset"
done
