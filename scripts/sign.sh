#!/usr/bin/env bash
# Signs one Windows program in place with Authenticode (Debian's osslsigncode), when the
# environment names a certificate; without one it leaves the file unsigned and says so on
# standard error, a warning line per file ("sign.sh: WARNING: UNSIGNED: <file> ...").
#   sign.sh <file.exe> [description]
# Environment (one of the two certificate forms):
#   TAVRO_SIGN_CERT, TAVRO_SIGN_KEY  the certificate chain and its private key (PEM or DER)
#   TAVRO_SIGN_PKCS12                the certificate and key in one PKCS#12 (.pfx) file
#   TAVRO_SIGN_PASSWORD_FILE         optional: file holding the key's password
#   TAVRO_SIGN_TIMESTAMP_URL         optional: an RFC 3161 time-stamping server
# Exit 0: signed, or left unsigned for want of a certificate (a developer's build); anything
# else: the file could not be signed.
set -euo pipefail

fail() { echo "sign.sh: $*" >&2; exit 1; }
file="${1:?usage: sign.sh <file.exe> [description]}"
description="${2:-ZARVIK ZE-FO.R3 Utility}"

signing_configured() {
  [ -n "${TAVRO_SIGN_CERT:-}${TAVRO_SIGN_KEY:-}${TAVRO_SIGN_PKCS12:-}" ]
}
if ! signing_configured; then
  # A developer's build goes on; a release must not leave unsigned without anyone noticing.
  echo "sign.sh: WARNING: UNSIGNED: $file (no certificate: set TAVRO_SIGN_CERT and TAVRO_SIGN_KEY, or TAVRO_SIGN_PKCS12)" >&2
  exit 0
fi
command -v osslsigncode >/dev/null || fail "osslsigncode is missing: run scripts/setup.sh"
[ -f "$file" ] || fail "no file $file"

args=(-h sha256 -n "$description")
if [ -n "${TAVRO_SIGN_PKCS12:-}" ]; then
  [ -z "${TAVRO_SIGN_CERT:-}${TAVRO_SIGN_KEY:-}" ] ||
    fail "TAVRO_SIGN_PKCS12 and TAVRO_SIGN_CERT/TAVRO_SIGN_KEY are both set: give one of them"
  [ -f "$TAVRO_SIGN_PKCS12" ] || fail "TAVRO_SIGN_PKCS12: no file $TAVRO_SIGN_PKCS12"
  args+=(-pkcs12 "$TAVRO_SIGN_PKCS12")
else
  [ -n "${TAVRO_SIGN_CERT:-}" ] && [ -n "${TAVRO_SIGN_KEY:-}" ] ||
    fail "TAVRO_SIGN_CERT and TAVRO_SIGN_KEY go together"
  [ -f "$TAVRO_SIGN_CERT" ] || fail "TAVRO_SIGN_CERT: no file $TAVRO_SIGN_CERT"
  [ -f "$TAVRO_SIGN_KEY" ] || fail "TAVRO_SIGN_KEY: no file $TAVRO_SIGN_KEY"
  args+=(-certs "$TAVRO_SIGN_CERT" -key "$TAVRO_SIGN_KEY")
fi
if [ -n "${TAVRO_SIGN_PASSWORD_FILE:-}" ]; then
  [ -f "$TAVRO_SIGN_PASSWORD_FILE" ] || fail "TAVRO_SIGN_PASSWORD_FILE: no file $TAVRO_SIGN_PASSWORD_FILE"
  args+=(-readpass "$TAVRO_SIGN_PASSWORD_FILE")
fi
[ -z "${TAVRO_SIGN_TIMESTAMP_URL:-}" ] || args+=(-ts "$TAVRO_SIGN_TIMESTAMP_URL")

signed="$file.signed"
rm -f "$signed"
osslsigncode sign "${args[@]}" -in "$file" -out "$signed" >/dev/null ||
  { rm -f "$signed"; fail "osslsigncode could not sign $file"; }
mv -f "$signed" "$file"
echo "signed: $file"
