#!/usr/bin/env bash
# Configures and builds Pagestower in build/ (or $BUILD_DIR). Options for
# CMake come from $PAGESTOWER_CMAKE_ARGS (such as -DPAGESTOWER_SANITIZE=ON)
# and from the arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
read -r -a extra <<< "${PAGESTOWER_CMAKE_ARGS:-}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
