# Sourced by bench/run: two private Dovecots (tests/support/dovecot_server.py) on 127.0.0.1 at
# ports the kernel picks, each serving one user's mailbox of 200 messages and three of about
# 5 MB (written by bench/mailbox_bench.py): POP3 with messages of about 20 KB, the mailbox of
# bench/pop3_mailbox.py, and IMAP with messages of about 22 KB, that of bench/imap_mailbox.py.
# Exports POP3_PORT, POP3_USER and POP3_PASSWORD, and IMAP_PORT, IMAP_USER and IMAP_PASSWORD;
# adds to SERVER_PIDS, for each, the process whose end closes the server's standard input, which
# stops it.
start_dovecot() {  # SERVICE MESSAGE-SIZE
  local service=$1 size=$2 prefix
  prefix=$(echo "$1" | tr '[:lower:]' '[:upper:]')
  local dir="$WORK/$service" out="$WORK/dovecot-$service-port" input="$WORK/dovecot-$service-input"
  local sizes=() word port
  rm -rf "$dir"
  mkdir -p "$dir"
  chmod 755 "$dir"  # the server's unprivileged processes pass through it
  for _ in $(seq 200); do sizes+=("$size"); done
  sizes+=(5000000 5000000 5000000)
  python3 bench/mailbox_bench.py --write "$dir" "${sizes[@]}"
  rm -f "$out" "$input"
  mkfifo "$input"
  export "${prefix}_USER=bench" "${prefix}_PASSWORD=bench-pass"
  python3 tests/support/dovecot_server.py "$dir" --service "$service" --user bench \
    --password bench-pass --seconds 1800 <"$input" >"$out" &
  # The one writer of the server's input: its end closes that input, which stops the server.
  sleep 1800 >"$input" &
  SERVER_PIDS+=("$!")
  for _ in $(seq 200); do
    read -r word port <"$out" 2>/dev/null && break
    sleep 0.1
  done
  [ "${word:-}" = PORT ] || { echo "dovecot ($service) did not start" >&2; return 1; }
  export "${prefix}_PORT=$port"
}
start_dovecot pop3 20000
start_dovecot imap 22000
