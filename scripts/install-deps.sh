#!/usr/bin/env bash
# Installs every Debian package Pagestower needs to build, test and benchmark.
# Idempotent; run as root (it uses apt-get).
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libxml2-dev libxslt1-dev
  libboost1.81-dev libboost-url1.81-dev
  # The live engine speaks the DevTools protocol's JSON with Boost.JSON.
  libboost-json1.81-dev
  libcurl4-openssl-dev ca-certificates
  libgumbo-dev
  libidn2-dev
  libmagic-dev libmagic-mgc
  libgmime-3.0-dev
  # The desktop's windows; their tests run them under Xvfb with a window
  # manager, driven by xdotool.
  libgtk-3-dev xvfb metacity xdotool
  media-types
  libcpp-httplib-dev
  # The save command's JSON report lines.
  nlohmann-json3-dev
  # The tests' https servers make their certificates with it.
  openssl
  zlib1g-dev libbrotli-dev
  googletest libgtest-dev
  tmux locales
  wget python3 gawk
  # The browser tests: saved pages and archives opened in headless
  # Chromium, screenshots compared by ImageMagick; the browser extension
  # loaded in Chromium and in Firefox ESR.
  chromium imagemagick firefox-esr
  # Installing and packaging: the man page linted and rendered, the Debian
  # package made by cpack (dpkg-shlibdeps, file) and read (readelf).
  mandoc groff-base
  dpkg-dev file binutils
)

# The extension's lint (web-ext, which its test installs from npm) needs
# Node.js with npm; a machine that has them from elsewhere keeps its own.
if ! command -v npm > /dev/null; then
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
