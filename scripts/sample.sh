#!/usr/bin/env bash
# Builds Pagestower and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build/host/pagestower --version
