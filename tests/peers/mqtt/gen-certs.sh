#!/usr/bin/env bash
# Throw-away TLS material for the loopback test broker, made once per folder.
#   gen-certs.sh DIR
# ca.crt            test CA
# server.crt/.key   server certificate for "localhost" only (connecting by 127.0.0.1 is a host-name mismatch)
# other-ca.crt      an unrelated CA, for "wrong CA" tests
set -euo pipefail
DIR="${1:?usage: gen-certs.sh DIR}"
mkdir -p "$DIR"
cd "$DIR"
if [[ -s ca.crt && -s server.crt && -s server.key && -s other-ca.crt ]] \
   && openssl verify -CAfile ca.crt server.crt >/dev/null 2>&1 \
   && openssl x509 -checkend 86400 -noout -in server.crt >/dev/null 2>&1; then
  exit 0
fi
# Several test programs may ask at once: one makes the files, the others wait for it.
exec 9>"$DIR/.lock"
flock 9
if [[ -s ca.crt && -s server.crt && -s other-ca.crt ]] && openssl verify -CAfile ca.crt server.crt >/dev/null 2>&1; then
  exit 0
fi
rm -f ca.* server.* other-ca.*
umask 077
ca() {
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -keyout "$1.key" -out "$1.crt" -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
ca ca "Orvenda test CA"
ca other-ca "Orvenda unrelated test CA"
openssl req -newkey rsa:2048 -nodes -sha256 -keyout server.key -out server.csr -subj "/CN=localhost" 2>/dev/null
printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature,keyEncipherment" \
  "extendedKeyUsage=serverAuth" "subjectAltName=DNS:localhost" > server.ext
openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -sha256 -days 825 \
  -extfile server.ext -out server.crt 2>/dev/null
rm -f server.csr server.ext ca.srl
chmod 644 ca.crt other-ca.crt server.crt
openssl verify -CAfile ca.crt server.crt >/dev/null
