# Sourced by bench/run: the floor's minimal C responder, on 127.0.0.1 at the free port it reports.
# Exports FLOOR_PORT; adds its process to SERVER_PIDS.
start_floor_responder() {
  local fifo="$WORK/floor-port" word port
  rm -f "$fifo"
  mkfifo "$fifo"
  "$PEERS/floor_responder" >"$fifo" </dev/null &
  SERVER_PIDS+=("$!")
  read -r -t 10 word port <"$fifo" || { echo "the floor responder did not start" >&2; return 1; }
  rm -f "$fifo"
  [ "$word" = PORT ] || { echo "unexpected output of the floor responder: $word" >&2; return 1; }
  export FLOOR_PORT=$port
}
start_floor_responder
