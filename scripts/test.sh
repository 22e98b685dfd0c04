#!/usr/bin/env bash
# Builds Pagestower with its tests and runs every one, in build/ or
# $BUILD_DIR (CMake options from $PAGESTOWER_CMAKE_ARGS, see
# scripts/build.sh). It installs the test tools besides what building
# needs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
scripts/build.sh -DPAGESTOWER_TESTS=ON
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"
