#!/usr/bin/env bash
# Installs what is missing, builds all presets and runs every test that can
# run here: native, win64 under Wine, and the fuzz corpus replay. win32 is
# built and linked only (this kernel cannot run 32-bit programs).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# The win64 build is signed, so every win64 test runs on signed binaries. Its
# certificate is a throwaway one made here; the password is for tests only.
signing=build/win64-signing
export KELVO_SIGNING_PASSWORD=kelvo-throwaway-test-only
[ -f "$signing/kelvo-test.p12" ] || tests/signing/make_test_cert.sh "$signing"
for preset in native win64 win32 fuzz; do
  echo "== build $preset"
  signed=()
  [ "$preset" != win64 ] || signed=(-DKELVO_SIGNING_CERT="$PWD/$signing/kelvo-test.p12")
  cmake --preset "$preset" "${signed[@]}" >/dev/null
  cmake --build --preset "$preset"
done
for preset in native win64 fuzz; do
  echo "== test $preset"
  ctest --preset "$preset"
done
