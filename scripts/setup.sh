#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian machine,
# then cross-builds the third-party libraries for the two mingw targets into
# a cache outside the clone. Safe to run again: every step checks first.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

# wine64-preloader: without it Wine lays out each process where the host's
# address randomisation allows, and now and then a process cannot start or
# faults in the loader.
packages=(
  cmake ninja-build g++ clang dpkg-dev
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 libz-mingw-w64-dev
  wine64 wine64-preloader xvfb xdotool imagemagick fonts-wqy-microhei locales
  libtinyxml-dev libpng-dev zlib1g-dev googletest libgtest-dev
  libbenchmark-dev liblzma-dev python3-pil python3-pefile valgrind
  osslsigncode openssl nsis libzstd-dev zstd
  python3-yaml python3-jsonschema
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine's ANSI code page follows the locale: zh_CN.UTF-8 gives code page 936,
# zh_TW.UTF-8 950 (Traditional Chinese Windows), en_US.UTF-8 1252.
for wanted in zh_CN zh_TW en_US; do
  if ! locale -a 2>/dev/null | grep -qi "^$wanted\.utf-\?8\$"; then
    echo "setup: generating $wanted.UTF-8"
    as_root sed -i "s/^# *\($wanted.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$wanted.UTF-8 UTF-8" /etc/locale.gen || echo "$wanted.UTF-8 UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
    generate=1
  fi
done
[ -z "${generate:-}" ] || as_root locale-gen >/dev/null

"$here/cross-deps.sh" x86_64-w64-mingw32
"$here/cross-deps.sh" i686-w64-mingw32
echo "setup: done"
