#!/usr/bin/env bash
# Installs what is missing, builds all presets and runs every test that can
# run here: native, win64 under Wine, the fuzz corpus replay, and for win32
# (this kernel cannot run 32-bit programs) the checks that read its files
# without running them: signatures, imports, headers (label "host").
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# The Windows builds are signed, so every test runs on signed binaries. Their
# certificate is a throwaway one made here; the password is for tests only.
signing=build/test-signing
export KELVO_SIGNING_PASSWORD=kelvo-throwaway-test-only
[ -f "$signing/kelvo-test.p12" ] || tests/signing/make_test_cert.sh "$signing"
for preset in native win64 win32 fuzz; do
  echo "== build $preset"
  extra=()
  # The Windows builds run the native build's packer and kelvo-build (built
  # first) instead of building their own.
  case $preset in win64 | win32) extra=(-DKELVO_SIGNING_CERT="$PWD/$signing/kelvo-test.p12"
                                         -DKELVO_HOST_TOOLS_DIR="$PWD/build/native/tools") ;; esac
  cmake --preset "$preset" "${extra[@]}" >/dev/null
  cmake --build --preset "$preset"
done
# The stubs and the installer again from another folder: the same bytes.
echo "== reproducible win64"
scripts/reproducible.sh -DKELVO_SIGNING_CERT="$PWD/$signing/kelvo-test.p12" \
  -DKELVO_HOST_TOOLS_DIR="$PWD/build/native/tools"
# The win32 test preset selects the "host" tests alone.
for preset in native win64 win32 fuzz; do
  echo "== test $preset"
  ctest --preset "$preset"
done
