#!/usr/bin/env bash
# Installs every Debian 12 package Tavola needs to build, run and test.
# Idempotent: packages already present are skipped, so a second run is quick.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config ca-certificates python3 git
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  libmariadb-dev mariadb-server mariadb-client
  libssl-dev openssl libcurl4-openssl-dev nlohmann-json3-dev
  libpodofo-dev fonts-freefont-ttf poppler-utils
  libgtest-dev xvfb xauth x11-utils imagemagick xdg-utils
  fonts-dejavu-core
  dpkg-dev file lintian desktop-file-utils appstream
  libxml2-dev libxml2-utils ccache
  libqrencode-dev zbar-tools python3-cryptography
  mydumper
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
