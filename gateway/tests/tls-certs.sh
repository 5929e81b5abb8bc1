#!/usr/bin/env bash
# Test certificates, made fresh for each run:
#   tls-certs.sh DIR
# DIR/ca.pem            the test CA the gateway is told to trust
# DIR/good.{pem,key}    for localhost and 127.0.0.1, signed by that CA
# DIR/wrongname.{pem,key} for wrong.example only, signed by that CA
# DIR/stranger.{pem,key}  for localhost, signed by a CA nobody trusts
# DIR/expired.{pem,key}   for localhost, signed by that CA, no longer valid
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
ca() {  # name
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 2 \
    -subj "/CN=Pellomar test $1" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
leaf() {  # name ca san [days]
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$1" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" > "$1.ext"
  # -1 days: it ended before it began, so it is already out of date.
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -out "$1.pem" -days "${4:-2}" \
    -extfile "$1.ext" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}
ca ca
ca otherca
leaf good ca "DNS:localhost,IP:127.0.0.1"
leaf wrongname ca "DNS:wrong.example"
leaf stranger otherca "DNS:localhost,IP:127.0.0.1"
leaf expired ca "DNS:localhost,IP:127.0.0.1" -1
chmod 644 ./*.pem
chmod 600 ./*.key
