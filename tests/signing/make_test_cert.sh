#!/usr/bin/env bash
# Makes a throwaway self-signed code-signing certificate for signed test
# builds; never for anything shipped.
#   usage: KELVO_SIGNING_PASSWORD=... make_test_cert.sh DIR
# Writes DIR/kelvo-test.p12 (key and certificate, under that password) and
# DIR/kelvo-test.pem (the certificate alone: the root the tests trust).
set -euo pipefail

dir=${1:?usage: KELVO_SIGNING_PASSWORD=... make_test_cert.sh DIR}
: "${KELVO_SIGNING_PASSWORD:?KELVO_SIGNING_PASSWORD must hold the password for the new PKCS#12 file}"

mkdir -p "$dir"
work=$(mktemp -d "$dir/.cert.XXXXXX")
trap 'rm -rf "$work"' EXIT

openssl req -x509 -newkey rsa:2048 -sha256 -days 3650 -nodes \
  -subj "/CN=Kelvo Test Code Signing (throwaway)" \
  -addext "basicConstraints=critical,CA:FALSE" \
  -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=codeSigning" \
  -keyout "$work/key.pem" -out "$work/kelvo-test.pem" 2>/dev/null
openssl pkcs12 -export -name "Kelvo test signing" \
  -inkey "$work/key.pem" -in "$work/kelvo-test.pem" \
  -passout env:KELVO_SIGNING_PASSWORD -out "$work/kelvo-test.p12"

# The PKCS#12 last: its presence means the pair is complete.
mv -f "$work/kelvo-test.pem" "$dir/kelvo-test.pem"
mv -f "$work/kelvo-test.p12" "$dir/kelvo-test.p12"
echo "make_test_cert.sh: $dir/kelvo-test.p12 and $dir/kelvo-test.pem"
