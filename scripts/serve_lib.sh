# Starting a loopback server for a script and cleaning up after it, shared
# by scripts/sample.sh and the benchmarks; sourced. It makes a work folder
# ($work) that goes on exit, with any server still running, and gives:
#
#   server_start READY COMMAND...   runs COMMAND in the background and waits
#                                   (up to five seconds) until the shell
#                                   code READY succeeds; false when it never
#                                   does. Sets server_pid.
#   server_stop                     ends that server
#   port_is_open PORT               true once 127.0.0.1:PORT takes connections
#   free_port                       prints a free loopback port

work=$(mktemp -d)
server_pid=
serve_lib_cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap serve_lib_cleanup EXIT

server_start() {
  local ready=$1
  shift
  # Standard input stays the caller's (a script on a here-document).
  "$@" <&0 &
  server_pid=$!
  for _ in $(seq 100); do
    eval "$ready" && return 0
    kill -0 "$server_pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

server_stop() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  server_pid=
}

port_is_open() {
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $1), 0.2)" 2>/dev/null
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
