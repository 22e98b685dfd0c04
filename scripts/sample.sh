#!/usr/bin/env bash
# Builds Pagestower and saves the bundled sample site (examples/sample,
# served on 127.0.0.1) complete, then prints where the result went. It
# installs only what building and running need (scripts/test.sh adds the
# test tools).
#
#   scripts/sample.sh [FILE]      (default: sample-output/harbour.htm)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build=${BUILD_DIR:-build}
target=${1:-sample-output/harbour.htm}

# A work folder and the sample server, both gone on exit.
. scripts/serve_lib.sh
server_start '[ -s "$work/url" ]' "$build/examples/serve_sample" > "$work/url" ||
  { echo "sample: the sample server did not start" >&2; exit 1; }
url="$(cat "$work/url")index.htm"

# The default target is this script's own: an earlier result is replaced.
# A target given on the command line is never replaced.
if [ $# -eq 0 ]; then
  rm -rf "sample-output/harbour.htm" "sample-output/harbour_files"
fi
# The sample's own settings: stamps the user chose for their saves do not
# rename the sample's result.
XDG_CONFIG_HOME="$work/config" "$build/host/pagestower" save "$url" -o "$target"
