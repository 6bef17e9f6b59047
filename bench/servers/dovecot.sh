# Sourced by bench/run: a private Dovecot (tests/support/dovecot_server.py) on 127.0.0.1 at a port
# the kernel picks, serving one user's mailbox of 200 messages of about 20 KB and three of about
# 5 MB, the mailbox of bench/pop3_mailbox.py (written by bench/mailbox_bench.py). Exports
# POP3_PORT, POP3_USER and POP3_PASSWORD; adds to SERVER_PIDS the process whose end closes the
# server's standard input, which stops it.
start_dovecot() {
  local dir="$WORK/pop3" out="$WORK/dovecot-port" input="$WORK/dovecot-input" sizes=() word port
  rm -rf "$dir"
  mkdir -p "$dir"
  chmod 755 "$dir"  # the server's unprivileged processes pass through it
  for _ in $(seq 200); do sizes+=(20000); done
  sizes+=(5000000 5000000 5000000)
  python3 bench/mailbox_bench.py --write "$dir" "${sizes[@]}"
  rm -f "$out" "$input"
  mkfifo "$input"
  export POP3_USER=bench POP3_PASSWORD=bench-pass
  python3 tests/support/dovecot_server.py "$dir" --user "$POP3_USER" \
    --password "$POP3_PASSWORD" --seconds 1800 <"$input" >"$out" &
  # The one writer of the server's input: its end closes that input, which stops the server.
  sleep 1800 >"$input" &
  SERVER_PIDS+=("$!")
  for _ in $(seq 200); do
    read -r word port <"$out" 2>/dev/null && break
    sleep 0.1
  done
  [ "${word:-}" = PORT ] || { echo "dovecot did not start" >&2; return 1; }
  export POP3_PORT=$port
}
start_dovecot
