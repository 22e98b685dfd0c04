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
  media-types
  libcpp-httplib-dev
  # The tests' https servers make their certificates with it.
  openssl
  zlib1g-dev libbrotli-dev
  googletest libgtest-dev
  tmux locales
  wget python3 gawk
  # The live engine, which loads pages in headless Chromium; and the
  # browser tests: saved pages and archives opened in headless Chromium,
  # screenshots compared by ImageMagick.
  chromium imagemagick
  # Installing and packaging: the man page linted and rendered, the Debian
  # package made by cpack (dpkg-shlibdeps, file) and read (readelf).
  mandoc groff-base
  dpkg-dev file binutils
)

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
