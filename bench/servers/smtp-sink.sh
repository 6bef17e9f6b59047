# Sourced by bench/run: Postfix's smtp-sink on 127.0.0.1 at a free port, answering every command
# at once. Exports SINK_PORT; adds its process to SERVER_PIDS.
start_smtp_sink() {
  local user=() port pid
  [ "$(id -u)" -eq 0 ] && user=(-u nobody)  # smtp-sink refuses to run as root
  for _ in 1 2 3 4 5; do
    port=$(free_port)
    /usr/sbin/smtp-sink "${user[@]}" "127.0.0.1:$port" 1024 </dev/null >/dev/null 2>&1 &
    pid=$!
    if wait_for_port "$port" "$pid"; then
      SERVER_PIDS+=("$pid")
      export SINK_PORT=$port
      return 0
    fi
  done
  echo "smtp-sink did not start" >&2
  return 1
}
start_smtp_sink
