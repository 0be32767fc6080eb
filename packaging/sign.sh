#!/usr/bin/env bash
# Authenticode-signs a Windows program or an MSI in place, with SHA-256, the program's name in the
# signature, and SOURCE_DATE_EPOCH (else the last commit's time) as the signing time, so that the
# same file and key give the same bytes. The key is a PKCS#12 file or a key in a token
# (a pkcs11: URI, with its module and the certificate chain as PEM); the password or PIN is read
# from its file by osslsigncode itself and is never on a command line. A failure is one line on
# standard error, and the file is removed, so that nothing unsigned is left under its name.
#   sign.sh SETTINGS FILE
# SETTINGS holds four lines, as the build writes them from its settings of the same names:
# MERIVAULT_SIGN_KEY, MERIVAULT_SIGN_PASSWORD_FILE, MERIVAULT_SIGN_CERTS and
# MERIVAULT_SIGN_PKCS11_MODULE (the last two for a token only; empty lines otherwise).
set -euo pipefail
file=$2
{
  read -r key
  read -r password_file
  read -r certs
  read -r module
} <"$1"
epoch=$(bash "$(dirname "$0")/source_date_epoch.sh")

fail() {
  rm -f "$file" "$file.signed"
  echo "merivault-console: cannot sign $(basename "$file"): $*" >&2
  exit 1
}

[ -n "$password_file" ] || fail "MERIVAULT_SIGN_PASSWORD_FILE names no file with the password or PIN"
[ -r "$password_file" ] || fail "cannot read the password file $password_file"
what=(-h sha256 -n merivault-console -time "$epoch" -readpass "$password_file")
case $key in
pkcs11:*)
  # A PIN in the URI would be printed back whole on a failure.
  case $key in *pin-value=* | *pin-source=*) fail "the pkcs11: URI holds a PIN; put it in the password file" ;; esac
  [ -n "$module" ] || fail "a key in a token needs MERIVAULT_SIGN_PKCS11_MODULE"
  [ -r "$certs" ] || fail "a key in a token needs MERIVAULT_SIGN_CERTS, its certificate chain as PEM"
  what+=(-pkcs11module "$module" -key "$key" -certs "$certs")
  ;;
*)
  [ -r "$key" ] || fail "cannot read the key file ${key:-(none named)}"
  what+=(-pkcs12 "$key")
  ;;
esac
rm -f "$file.signed"
# osslsigncode will not write over its output; what it says on a failure is kept to one line.
if ! log=$(osslsigncode sign "${what[@]}" -in "$file" -out "$file.signed" 2>&1); then
  reason=$(grep -m1 -i -E 'fail|error|invalid|unable|wrong' <<<"$log" || true)
  fail "${reason:-osslsigncode failed} (is the password or PIN right?)"
fi
mv "$file.signed" "$file"
