#!/bin/sh
# Makes the private certificate authorities and server certificates of the TLS tests in DIR,
# with the openssl command (EC P-256 keys, quick to make):
#   ca.pem               the authority the tests trust (their CAFile)
#   good.pem/.key        localhost, 127.0.0.1 and ::1, issued by ca.pem
#   wrong-name.pem/.key  wrong-name.invalid only, issued by ca.pem
#   untrusted.pem/.key   the right names, issued by another authority (other-ca.pem)
#   expired.pem/.key     the right names, issued by ca.pem, valid only on 1 January 2020
set -eu
dir=$1
cd "$dir"
key="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
names="subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1"

authority() {  # NAME SUBJECT
  openssl req -x509 $key -keyout "$1.key" -out "$1.pem" -days 30 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
    2>/dev/null
}

server() {  # NAME AUTHORITY COMMON-NAME SUBJECT-ALT-NAMES
  openssl req -new $key -keyout "$1.key" -out "$1.csr" -subj "/CN=$3/O=Corvelin Tests" 2>/dev/null
  printf '%s\n' "$4" "extendedKeyUsage=serverAuth" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 30 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}

authority ca "Corvelin Test CA"
authority other-ca "Corvelin Other CA"
server good ca localhost "$names"
server wrong-name ca wrong-name.invalid "subjectAltName=DNS:wrong-name.invalid"
server untrusted other-ca localhost "$names"

# openssl x509 cannot date a certificate in the past; openssl ca can.
: > index.txt
echo 1000 > serial
cat > ca.cnf <<CONF
[ca]
default_ca = test
[test]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any
[any]
commonName = supplied
[server]
$names
extendedKeyUsage = serverAuth
CONF
openssl req -new $key -keyout expired.key -out expired.csr -subj "/CN=localhost" 2>/dev/null
openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in expired.csr -out expired.pem \
  -extensions server -startdate 20200101000000Z -enddate 20200102000000Z -notext 2>/dev/null
chmod 644 ./*.key
