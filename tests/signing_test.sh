#!/usr/bin/env bash
# A signed Windows release, with a throwaway CA and code-signing certificate made here (never
# kept): the signed program and MSI verify against that CA and fail to once a byte is changed;
# the signed program runs under Wine and the signed MSI installs, runs and uninstalls there; two
# signed builds are the same byte for byte; a key in a token (SoftHSM2) signs as the same key in a
# PKCS#12 file does; taking the signature off gives back the unsigned program; a wrong password
# fails the build in one line and leaves no unsigned file; and without a key nothing is signed.
# Wine's WinVerifyTrust calls every signature trusted, so nothing here asks it.
#   signing_test.sh BUILD_DIR   (the Windows build, unsigned, with its MSI made and its prefix up)
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
failures=0
epoch=$(bash "$source_dir/packaging/source_date_epoch.sh")
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The CA, and a code-signing certificate it issued; RSA, whose signatures are the same every
# time for the same input.
openssl req -x509 -newkey rsa:3072 -nodes -keyout ca.key -out ca.pem -days 30 -subj "/CN=Throwaway CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:3072 -nodes -keyout signer.key -out signer.csr -subj "/CN=merivault-console test" 2>/dev/null
printf '%s\n' basicConstraints=CA:FALSE keyUsage=critical,digitalSignature extendedKeyUsage=codeSigning >signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -extfile signer.ext \
  -out signer.pem 2>/dev/null
cat signer.pem ca.pem >chain.pem
head -c 24 /dev/urandom | base64 >password
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -passout file:password \
  -out signer.p12 2>/dev/null

# A Windows build signed with the given settings, in the folder $1: the program, the .zip and
# the MSI. A folder built before is signed afresh: its program is linked again.
signed_build() {
  local dir=$1
  shift
  rm -f "$dir/merivault-console.exe" "$dir"/merivault-console-*-x64.msi
  cmake -S "$source_dir" -B "$dir" --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERIVAULT_TESTS=OFF "$@" >/dev/null &&
    cmake --build "$dir" -j "$(nproc)" >"$dir.log" 2>&1 &&
    cmake --build "$dir" --target msi >>"$dir.log" 2>&1 &&
    (cd "$dir" && cpack -G ZIP >/dev/null 2>&1)
}
verifies() { osslsigncode verify -CAfile ca.pem -in "$1" >/dev/null 2>&1; }

signed_build file -DMERIVAULT_SIGN_KEY="$scratch/signer.p12" -DMERIVAULT_SIGN_PASSWORD_FILE="$scratch/password" ||
  { cat file.log; fail "the build signed with a PKCS#12 file failed"; exit 1; }
exe=file/merivault-console.exe
msi=$(ls file/merivault-console-*-x64.msi)
for signed in "$exe" "$msi"; do
  name=$(basename "$signed")
  verifies "$signed" || fail "$name does not verify against the CA"
  osslsigncode verify -CAfile ca.pem -in "$signed" >"$name.verify" 2>&1 || true
  grep -q 'Message digest algorithm *: SHA256' "$name.verify" || fail "$name is not signed with SHA-256"
  grep -q 'Text description: merivault-console$' "$name.verify" ||
    fail "$name's signature does not carry the program's name"
  grep -q "Signing time: $(TZ=UTC date -d "@$epoch" '+%b %e %H:%M:%S %Y') GMT" "$name.verify" ||
    fail "$name was not signed at SOURCE_DATE_EPOCH: $(grep 'Signing time' "$name.verify")"
  # One byte changed in the middle of what is signed.
  cp "$signed" "changed-$name"
  size=$(stat -c %s "$signed")
  printf '\x5a' | dd of="changed-$name" bs=1 seek=$((size / 3)) conv=notrunc 2>/dev/null
  ! verifies "changed-$name" || fail "$name with one byte changed still verifies"
done
mkdir unzipped
(cd unzipped && cmake -E tar xf "$scratch"/file/merivault-console-*-windows-x64.zip)
cmp -s "$exe" unzipped/*/bin/merivault-console.exe || fail "the .zip does not hold the signed program"
! verifies "$build/merivault-console.exe" || fail "without a key the program is signed"
osslsigncode remove-signature -in "$exe" -out unsigned.exe >/dev/null 2>&1
cmp -s unsigned.exe "$build/merivault-console.exe" ||
  fail "the signed program without its signature is not the unsigned build's"

# Signed again in another folder: the same bytes.
signed_build again -DMERIVAULT_SIGN_KEY="$scratch/signer.p12" -DMERIVAULT_SIGN_PASSWORD_FILE="$scratch/password" ||
  fail "the second signed build failed"
cmp -s "$exe" again/merivault-console.exe || fail "two signed builds give different programs"
cmp -s "$msi" "again/$(basename "$msi")" || fail "two signed builds give different MSIs"

# The same key in a token.
export SOFTHSM2_CONF=$scratch/softhsm2.conf
mkdir tokens
printf 'directories.tokendir = %s\nobjectstore.backend = file\n' "$scratch/tokens" >"$SOFTHSM2_CONF"
printf '%s' 4321 >pin
softhsm2-util --init-token --free --label merivault --pin 4321 --so-pin 87654321 >/dev/null
openssl pkcs8 -topk8 -nocrypt -in signer.key -out signer.pk8
softhsm2-util --import signer.pk8 --token merivault --label signer --id 01 --pin 4321 >/dev/null
module=$(ls /usr/lib/softhsm/libsofthsm2.so)
# The second folder, signed with the token: its program is linked again and signed so.
signed_build again -DMERIVAULT_SIGN_KEY="pkcs11:token=merivault;object=signer;type=private" \
  -DMERIVAULT_SIGN_PASSWORD_FILE="$scratch/pin" -DMERIVAULT_SIGN_CERTS="$scratch/chain.pem" \
  -DMERIVAULT_SIGN_PKCS11_MODULE="$module" || { cat again.log; fail "the build signed in a token failed"; }
cmp -s "$exe" again/merivault-console.exe || fail "the token signs the program otherwise than the PKCS#12 file"
cmp -s "$msi" "again/$(basename "$msi")" || fail "the token signs the MSI otherwise than the PKCS#12 file"

# No secret in CMake's cache or in the build's log.
for place in file/CMakeCache.txt file.log again/CMakeCache.txt again.log; do
  ! grep -q -F -e "$(cat password)" -e 4321 "$place" || fail "a password or PIN is in $place"
done

# A wrong password: one line that says so, a failed build, and no unsigned program left.
printf 'not the password' >wrong-password
if signed_build again -DMERIVAULT_SIGN_KEY="$scratch/signer.p12" -DMERIVAULT_SIGN_PASSWORD_FILE="$scratch/wrong-password" \
  -DMERIVAULT_SIGN_CERTS= -DMERIVAULT_SIGN_PKCS11_MODULE=; then
  fail "a wrong password did not fail the build"
fi
[ "$(grep -c 'merivault-console: cannot sign' again.log)" -eq 1 ] ||
  fail "a wrong password was not told in one line: $(grep -i -m3 'sign' again.log)"
[ ! -e again/merivault-console.exe ] || fail "a failed signing left an unsigned program"
if signed_build again -DMERIVAULT_SIGN_PASSWORD_FILE=; then
  fail "a missing password file did not fail the build"
fi
grep -q 'merivault-console: cannot sign merivault-console.exe: MERIVAULT_SIGN_PASSWORD_FILE names no file' again.log ||
  fail "a missing password file was not told: $(grep -i -m3 'sign' again.log)"

# The signed MSI under Wine: installed, its signed program run by name, and removed.
bash "$source_dir/tests/msi_install_test.sh" "$build" "$scratch/$msi" || fail "the signed MSI under Wine"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "signing: the program and the MSI signed, verified, reproducible, the same from a token"
