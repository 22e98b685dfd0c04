#!/usr/bin/env bash
# Installs what the benchmarks use besides the build's own packages: nginx
# as the loopback web server the clients are measured against (the
# benchmarks fall back to Python's server without it); and, for
# bench/live_bench.sh, npm's single-file-cli in $PAGESTOWER_BENCH_PEERS
# (default /opt/pagestower-bench), a peer of the benchmark only, never of
# the program. Run as root.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
if ! { command -v nginx >/dev/null 2>&1 || [ -x /usr/sbin/nginx ]; }; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends nginx-light
  # The benchmarks start their own nginx on a free port; the system's
  # service is not needed.
  if command -v service >/dev/null 2>&1; then service nginx stop >/dev/null 2>&1 || true; fi
fi
if ! command -v npm >/dev/null 2>&1; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends nodejs npm
fi
peers=${PAGESTOWER_BENCH_PEERS:-/opt/pagestower-bench}
if [ ! -f "$peers/node_modules/single-file-cli/single-file-node.js" ]; then
  mkdir -p "$peers"
  npm install --prefix "$peers" --no-audit --no-fund --silent single-file-cli@2.0.83
fi
