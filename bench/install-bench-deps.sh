#!/usr/bin/env bash
# Installs what the benchmarks use besides the build's own packages: nginx
# as the loopback web server the clients are measured against (the
# benchmarks fall back to Python's server without it). Run as root.
set -euo pipefail
command -v nginx >/dev/null 2>&1 || [ -x /usr/sbin/nginx ] && exit 0
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends nginx-light
# The benchmarks start their own nginx on a free port; the system's
# service is not needed.
if command -v service >/dev/null 2>&1; then service nginx stop >/dev/null 2>&1 || true; fi
