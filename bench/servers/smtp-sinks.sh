# Sourced by bench/run: eight more smtp-sinks, each on a port of its own, so that the thread-scaling
# run can also spread its threads over several servers and tell smtp-sink's own limit (one process,
# one core) from the client's. Exports SINK_PORTS (comma-separated); adds them to SERVER_PIDS.
# Uses start_smtp_sink of smtp-sink.sh, which bench/run sources first (the files go in name order).
start_smtp_sinks() {
  local ports=() saved=${SINK_PORT:-}
  for _ in 1 2 3 4 5 6 7 8; do
    start_smtp_sink || return 1
    ports+=("$SINK_PORT")
  done
  export SINK_PORT=$saved
  SINK_PORTS=$(IFS=,; echo "${ports[*]}")
  export SINK_PORTS
}
start_smtp_sinks
