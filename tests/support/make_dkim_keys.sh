#!/bin/sh
# Makes the DKIM keys of the signing tests in DIR with the openssl command, each private key as
# NAME.key (PEM) and, for the keys a signer may use, the public key record that DNS would serve
# for it as NAME.dns (RFC 6376 §3.6.1; for Ed25519 the bare 32-byte key, RFC 8463 §4):
#   rsa.key/.dns      RSA, 2048 bits
#   rsa1024.key/.dns  RSA, 1024 bits: the smallest a signer may use
#   ed25519.key/.dns  Ed25519
#   rsa1023.key       RSA, 1023 bits: one too few
#   ec.key            EC P-256: a kind DKIM does not sign with
#   locked.key        RSA, 2048 bits, encrypted with a passphrase
set -eu
dir=$1
cd "$dir"
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.key 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out rsa1024.key 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1023 -out rsa1023.key 2>/dev/null
openssl genpkey -algorithm ed25519 -out ed25519.key 2>/dev/null
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out ec.key 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -aes-256-cbc -pass pass:secret \
  -out locked.key 2>/dev/null
for name in rsa rsa1024; do
  printf 'v=DKIM1; k=rsa; p=%s' "$(openssl pkey -in $name.key -pubout -outform DER | base64 -w0)" \
    > $name.dns
done
printf 'v=DKIM1; k=ed25519; p=%s' \
  "$(openssl pkey -in ed25519.key -pubout -outform DER | tail -c 32 | base64 -w0)" > ed25519.dns
