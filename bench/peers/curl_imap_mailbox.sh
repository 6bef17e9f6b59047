#!/usr/bin/env bash
# The curl command reading the mailbox, as the peer of imap_mailbox_bench:
#
#   curl_imap_mailbox.sh HOST PORT USER PASSWORD [UID]
#
# Without UID: one curl run on one connection: SEARCH ALL in INBOX, then every message by UID
# (the UIDs come from a search asked before the clock starts). With UID: only that message.
# Prints "elapsed_ns=<nanoseconds>" as its only output.
set -euo pipefail
host=$1 port=$2 user=$3 password=$4
base="imap://$host:$port/INBOX"
if [ $# -ge 5 ]; then
  urls=("$base/;UID=$5")
else
  uids=$(curl -s -u "$user:$password" -X "UID SEARCH ALL" "$base" | tr -d '\r' | sed 's/^\* SEARCH//')
  # --next starts a transfer with options of its own on the same connection.
  urls=(-X "UID SEARCH ALL" "$base")
  for uid in $uids; do
    urls+=(--next -s -u "$user:$password" "$base/;UID=$uid")
  done
fi
start=$(date +%s%N)
curl -s -u "$user:$password" "${urls[@]}" >/dev/null
end=$(date +%s%N)
echo "elapsed_ns=$((end - start))"
