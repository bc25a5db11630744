#!/usr/bin/env bash
# Builds the win64 stubs and installer a second time, from a copy of the
# sources in another folder, and compares them with build/win64's by hash:
# the same sources must give the same bytes wherever they are checked out.
#   scripts/reproducible.sh [CMAKE_ARGS...]   (the win64 configure arguments)
set -euo pipefail
cd "$(dirname "$0")/.."

elsewhere=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-elsewhere.XXXXXX")
trap 'rm -rf "$elsewhere"' EXIT
second="$elsewhere/checkout-two"
mkdir -p "$second"
tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$second"
(
  cd "$second"
  cmake --preset win64 "$@" >/dev/null
  cmake --build --preset win64 --target kelvo_setup_stub uninstall_stub kelvo_setup >/dev/null
)
status=0
for file in src/app/kelvo_setup_stub.exe product/uninstall_stub.exe src/app/kelvo_setup.exe; do
  one=$(sha256sum <"build/win64/$file" | cut -d' ' -f1)
  two=$(sha256sum <"$second/build/win64/$file" | cut -d' ' -f1)
  if [ "$one" = "$two" ]; then
    echo "same bytes from two folders: $file $one"
  else
    echo "DIFFERENT from two folders: $file $one / $two" >&2
    status=1
  fi
done
exit $status
