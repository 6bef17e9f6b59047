# Sourced by bench/run: Postfix's smtp-sink on 127.0.0.1 at a port the kernel picks, answering
# every command at once. Exports SINK_PORT; adds its process to SERVER_PIDS.
start_smtp_sink() {
  local user=() port pid
  [ "$(id -u)" -eq 0 ] && user=(-u nobody)  # smtp-sink refuses to run as root
  /usr/sbin/smtp-sink "${user[@]}" "127.0.0.1:0" 1024 </dev/null >/dev/null 2>&1 &
  pid=$!
  SERVER_PIDS+=("$pid")
  port=$(listening_port "$pid") || { echo "smtp-sink did not start" >&2; return 1; }
  export SINK_PORT=$port
}
start_smtp_sink
