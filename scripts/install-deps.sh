#!/usr/bin/env bash
# Installs the Debian packages Pagestower needs: to build and run it (what
# scripts/sample.sh needs), and with --tests also the test tools (what
# scripts/test.sh needs). Idempotent; run as root (it uses apt-get).
#
#   scripts/install-deps.sh [--tests]
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libxml2-dev libxslt1-dev
  libboost1.81-dev libboost-url1.81-dev
  # JSON: the live engine's DevTools messages, the save command's report
  # lines, the browser extension's messages.
  libboost-json1.81-dev
  libcurl4-openssl-dev ca-certificates
  libgumbo-dev
  libidn2-dev
  libmagic-dev libmagic-mgc
  libgmime-3.0-dev
  # The desktop's windows.
  libgtk-3-dev
  # The live engine's browser: pages loaded, their scripts run, in
  # headless Chromium; certutil gives it the certificates a run trusts.
  chromium libnss3-tools
  media-types
  # The sample's loopback server, and the tests' servers.
  libcpp-httplib-dev
)

test_packages=(
  googletest libgtest-dev
  # The tests' https servers make their certificates with it.
  openssl
  # Compressed bodies made at run time.
  zlib1g-dev libbrotli-dev
  tmux locales
  wget python3 gawk
  # The browser tests: saved pages and archives opened in headless
  # Chromium with its own fonts (tests/support/chromium-fonts.conf names
  # those of fonts-dejavu-core), screenshots compared by ImageMagick; the
  # browser extension loaded in Chromium and in Firefox ESR.
  imagemagick fontconfig fonts-dejavu-core firefox-esr
  # The desktop windows' tests: Xvfb with a window manager, driven by
  # xdotool.
  xvfb metacity xdotool
  # Installing and packaging: the man page linted and rendered, the Debian
  # package made by cpack (dpkg-shlibdeps, file) and read (readelf).
  mandoc groff-base
  dpkg-dev file binutils
)

case "${1:-}" in
  --tests) packages+=("${test_packages[@]}") ;;
  "") ;;
  *) echo "usage: scripts/install-deps.sh [--tests]" >&2; exit 2 ;;
esac
# The extension's lint (web-ext, which its test installs from npm) needs
# Node.js with npm; a machine that has them from elsewhere keeps its own.
if [ "${1:-}" = --tests ] && ! command -v npm > /dev/null; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: these packages are missing and need root to install: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
