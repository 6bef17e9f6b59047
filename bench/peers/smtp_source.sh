#!/usr/bin/env bash
# smtp_source.sh HOST PORT MESSAGES
#
# Postfix's smtp-source: MESSAGES messages of 2,400 bytes to two recipients, one session at a time
# and one message a session, after five to warm up. Prints "elapsed_ns=<n>" (the time around the
# program, so its start-up counts too).
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: smtp_source.sh HOST PORT MESSAGES" >&2; exit 2; }
source_once() {
  /usr/sbin/smtp-source -s 1 -m "$1" -l 2400 -r 2 -f sender@example.test -t rcpt@example.test \
    "$HOST:$PORT" >/dev/null
}
HOST=$1 PORT=$2
source_once 5
start=$(date +%s%N)
source_once "$3"
end=$(date +%s%N)
echo "elapsed_ns=$((end - start))"
