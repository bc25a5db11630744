#!/usr/bin/env bash
# Builds everything and runs the program under Wine. Until the setup
# executable exists this packs and unpacks a sample file with the packer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64
run=scripts/wine-run.sh
prefix=$PWD/build/win64/wineprefix
work=build/win64/sample
mkdir -p "$work"
cp README.md "$work/sample.txt"
echo "No setup executable yet: packing $work/sample.txt with the packer under Wine."
"$run" "$prefix" build/win64/tools/packer/packer.exe compress "$work/sample.txt" "$work/sample.huf"
"$run" "$prefix" build/win64/tools/packer/packer.exe decompress "$work/sample.huf" "$work/sample.out"
cmp "$work/sample.txt" "$work/sample.out"
echo "sample.txt: $(stat -c %s "$work/sample.txt") bytes -> sample.huf: $(stat -c %s "$work/sample.huf") bytes, unpacked equal."
