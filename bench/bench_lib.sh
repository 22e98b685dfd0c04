# What the save benchmarks share; sourced from the project's root folder.
# It checks for the build's program ($pagestower) and wget, makes a work
# folder ($work) that goes on exit with any server still running, and
# gives:
#
#   measure RUNS PREPARE COMMAND...   wall time and peak memory of a command
#   serve FOLDER                      serves FOLDER on a free loopback port;
#                                     sets url (of index.html), server_pid,
#                                     server_name
#   stop                              ends that server

bench_name=$(basename "$0" .sh)
# The benchmarks against wget measure the built-in engine; the live engine's
# (bench/live_bench.sh) asks for Chromium itself.
export PAGESTOWER_ENGINE=builtin
build=${BUILD_DIR:-build}
pagestower=$build/host/pagestower
[ -x "$pagestower" ] || { echo "$bench_name: build first ($pagestower is missing)" >&2; exit 1; }
command -v wget >/dev/null || { echo "$bench_name: wget is missing" >&2; exit 1; }

# The work folder and the server's start and clean-up, as the sample's.
. scripts/serve_lib.sh

# measure RUNS PREPARE COMMAND...: wall time of RUNS runs of COMMAND (after
# PREPARE each time, which is not timed) and the largest peak resident
# memory of one run; prints "seconds kilobytes".
measure() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys, time
runs, prepare, command = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
total, peak = 0.0, 0
for _ in range(runs):
    subprocess.run(prepare, shell=True, check=True)
    start = time.monotonic()
    done = subprocess.run(command, stdout=subprocess.DEVNULL)
    total += time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"save_bench: {command[0]} failed with status {done.returncode}")
    # Children's peak is the largest of any child so far, in kilobytes.
    peak = max(peak, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
print(f"{total:.3f} {peak}")
PY
}

# serve FOLDER: the files of FOLDER on a free loopback port, by nginx when
# it is installed (a real web server: keep-alive, several workers, the
# client is what gets measured), else by a threaded Python HTTP/1.0 server
# (one connection per request). Python's server slows down with every
# parallel connection, which costs a browser-like client more than wget,
# which fetches one file after the other.
serve() {
  local port
  port=$(free_port)
  if command -v nginx >/dev/null 2>&1 || [ -x /usr/sbin/nginx ]; then
    server_name=nginx
    chmod a+rx "$work" "$1"
    cat > "$work/nginx.conf" <<CONF
daemon off;
worker_processes 2;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 512; }
http {
  access_log off;
  types { text/html html; text/css css; application/javascript js; image/png png; }
  sendfile on;
  tcp_nopush on;
  tcp_nodelay on;
  keepalive_requests 100000;
  server { listen 127.0.0.1:$port; root $1; }
}
CONF
    server_start "port_is_open $port" \
      "$(command -v nginx || echo /usr/sbin/nginx)" -p "$work" -c "$work/nginx.conf"
  else
    server_name="python http.server"
    server_start "port_is_open $port" python3 - "$1" "$port" <<'PY'
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    def log_message(self, *args):
        pass
handler = functools.partial(Handler, directory=sys.argv[1])
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[2])), handler).serve_forever()
PY
  fi || { echo "$bench_name: the server did not start" >&2; exit 1; }
  url="http://127.0.0.1:$port/index.html"
}

stop() { server_stop; }
