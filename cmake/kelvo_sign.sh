#!/bin/sh
# Signs one PE file in place (kelvo_sign's step after the link):
#   kelvo_sign.sh OSSLSIGNCODE PKCS12 NAME URL TIME FILE
# TIME is the signing time (seconds since 1970): fixed, so that the same
# sources give the same signed bytes.
# The password comes from KELVO_SIGNING_PASSWORD and reaches osslsigncode on
# its standard input: not in its arguments, where other users could read it.
set -eu

osslsigncode=$1 pkcs12=$2 name=$3 url=$4 time=$5 file=$6

# A failed signing must not leave an unsigned file that looks up to date.
fail() {
  echo "kelvo_sign: $*" >&2
  rm -f "$file.signed" "$file"
  exit 1
}

[ -n "${KELVO_SIGNING_PASSWORD+set}" ] ||
  fail "KELVO_SIGNING_PASSWORD is not set; it holds the password of $pkcs12 (KELVO_SIGNING_CERT)"

set -- sign -pkcs12 "$pkcs12" -readpass /dev/stdin -h sha256 -n "$name" -time "$time"
[ -z "$url" ] || set -- "$@" -i "$url"

rm -f "$file.signed"
printf '%s' "$KELVO_SIGNING_PASSWORD" |
  "$osslsigncode" "$@" -in "$file" -out "$file.signed" >/dev/null ||
  fail "osslsigncode could not sign $file with $pkcs12"
# osslsigncode makes its output with default permissions: keep the linker's.
chmod --reference="$file" "$file.signed"
mv -f "$file.signed" "$file"
