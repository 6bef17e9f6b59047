#!/usr/bin/env bash
# The curl command reading the mailbox, as the peer of pop3_mailbox_bench:
#
#   curl_mailbox.sh HOST PORT USER PASSWORD [MESSAGE]
#
# Without MESSAGE: one curl run on one connection: LIST, UIDL, then RETR of every message (the
# count comes from a LIST asked before the clock starts). With MESSAGE: only that message's RETR.
# Prints "elapsed_ns=<nanoseconds>" as its only output.
set -euo pipefail
host=$1 port=$2 user=$3 password=$4
base="pop3://$host:$port"
if [ $# -ge 5 ]; then
  urls=("$base/$5")
else
  count=$(curl -s -u "$user:$password" "$base/" | wc -l)
  # --next starts a transfer with options of its own on the same connection.
  urls=("$base/" --next -s -u "$user:$password" -X UIDL "$base/" --next -s -u "$user:$password")
  for ((n = 1; n <= count; n++)); do
    urls+=("$base/$n")
  done
fi
start=$(date +%s%N)
curl -s -u "$user:$password" "${urls[@]}" >/dev/null
end=$(date +%s%N)
echo "elapsed_ns=$((end - start))"
