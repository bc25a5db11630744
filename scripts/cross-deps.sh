#!/usr/bin/env bash
# Cross-builds TinyXML, libpng, libzstd and GoogleTest for one mingw target from
# Debian's own sources, once, into ${KELVO_DEPS_CACHE:-~/.cache/kelvo-deps}.
# The cache is keyed by target and source version, so a version bump or a new
# target builds afresh and everything else is reused.
#   usage: cross-deps.sh x86_64-w64-mingw32|i686-w64-mingw32
set -euo pipefail

target=$1
cache=${KELVO_DEPS_CACHE:-$HOME/.cache/kelvo-deps}
jobs=$(nproc)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

codename=$(. /etc/os-release && echo "$VERSION_CODENAME")

# apt-get source needs deb-src entries: mirror the machine's own deb entries.
ensure_deb_src() {
  if apt-cache showsrc tinyxml 2>/dev/null | grep -q '^Package:'; then return; fi
  local out=/etc/apt/sources.list.d/kelvo-deb-src.sources tmp
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    # deb822 stanzas: keep those of type deb, retyped as deb-src.
    awk 'BEGIN{RS=""; ORS="\n\n"} /(^|\n)Types:([^\n]* )?deb( [^\n]*)?(\n|$)/ {
           gsub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >>"$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"${tmp}.list" || true
    [ -s "${tmp}.list" ] && as_root cp "${tmp}.list" /etc/apt/sources.list.d/kelvo-deb-src.list
    rm -f "${tmp}.list"
  fi
  [ -s "$tmp" ] && as_root cp "$tmp" "$out"
  rm -f "$tmp"
  as_root apt-get update -qq
}

# The version that the release's main suite carries: a security-suite .dsc
# can be missing from the archive, the release's own cannot.
src_version() {
  local v
  v=$(cd /tmp && apt-get source --print-uris "$1/$codename" 2>/dev/null |
      sed -n "s/^'[^']*' $1_\(.*\)\.dsc .*/\1/p" | head -n1)
  [ -n "$v" ] || { echo "cross-deps: no source package $1 (deb-src entries missing?)" >&2; exit 1; }
  echo "$v"
}

# Fetches and unpacks (patches applied) a source package, prints its tree.
fetch_source() {
  local pkg=$1 ver=$2 work=$3
  (cd "$work" && apt-get source -qq "$pkg=$ver" >/dev/null)
  find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1
}

toolchain_file=$(cd "$(dirname "$0")/../cmake" && pwd)/toolchain-$target.cmake

build_tinyxml() {
  local ver prefix work src
  ver=$(src_version tinyxml); prefix=$cache/$target/tinyxml-$ver
  [ -f "$prefix/.done" ] && return
  echo "cross-deps: tinyxml $ver for $target"
  work=$(mktemp -d); src=$(fetch_source tinyxml "$ver" "$work")
  # Debian's header turns the STL interface on; build the library to match.
  mkdir -p "$prefix/include" "$prefix/lib"
  for f in tinyxml tinystr tinyxmlerror tinyxmlparser; do
    "$target-g++-posix" -O2 -DTIXML_USE_STL -c "$src/$f.cpp" -o "$work/$f.o"
  done
  "$target-ar" rcs "$prefix/lib/libtinyxml.a" "$work"/*.o
  cp "$src/tinyxml.h" "$src/tinystr.h" "$prefix/include/"
  touch "$prefix/.done"; rm -rf "$work"
}

build_libpng() {
  local ver prefix work src
  ver=$(src_version libpng1.6); prefix=$cache/$target/libpng-$ver
  [ -f "$prefix/.done" ] && return
  echo "cross-deps: libpng $ver for $target"
  work=$(mktemp -d); src=$(fetch_source libpng1.6 "$ver" "$work")
  cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON >/dev/null
  cmake --build "$work/build" -j "$jobs" >/dev/null
  cmake --install "$work/build" >/dev/null
  touch "$prefix/.done"; rm -rf "$work"
}

# The library alone (no programs, no dictionary builder), single-threaded:
# the setup decodes one frame a file and kelvo-build encodes one file a core.
# The C sources alone, so the x86-64 Huffman decoder's ELF assembly is off.
build_zstd() {
  local ver prefix work src
  ver=$(src_version libzstd); prefix=$cache/$target/libzstd-$ver
  [ -f "$prefix/.done" ] && return
  echo "cross-deps: libzstd $ver for $target"
  work=$(mktemp -d); src=$(fetch_source libzstd "$ver" "$work")
  mkdir -p "$prefix/include" "$prefix/lib" "$work/obj"
  for f in "$src"/lib/common/*.c "$src"/lib/compress/*.c "$src"/lib/decompress/*.c; do
    "$target-gcc-posix" -O2 -DZSTD_DISABLE_ASM -DXXH_NAMESPACE=ZSTD_ -c "$f" \
      -o "$work/obj/$(basename "$(dirname "$f")")-$(basename "$f" .c).o"
  done
  "$target-ar" rcs "$prefix/lib/libzstd.a" "$work"/obj/*.o
  cp "$src/lib/zstd.h" "$src/lib/zstd_errors.h" "$prefix/include/"
  touch "$prefix/.done"; rm -rf "$work"
}

build_gtest() {
  local ver prefix work
  ver=$(dpkg-query -W -f='${Version}' googletest); prefix=$cache/$target/googletest-$ver
  [ -f "$prefix/.done" ] && return
  echo "cross-deps: googletest $ver for $target"
  work=$(mktemp -d)
  cmake -S /usr/src/googletest -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=ON >/dev/null
  cmake --build "$work/build" -j "$jobs" >/dev/null
  cmake --install "$work/build" >/dev/null
  touch "$prefix/.done"; rm -rf "$work"
}

ensure_deb_src
build_tinyxml
build_libpng
build_zstd
build_gtest
