#!/usr/bin/env bash
# Builds Pagestower and runs every test, in build/ or $BUILD_DIR (CMake
# options from $PAGESTOWER_CMAKE_ARGS, see scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"
