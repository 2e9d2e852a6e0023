#!/usr/bin/env bash
# Installs what is missing, builds a release and writes the Debian 12 package
# build-release/packages/tavola_<version>_<arch>.deb (install it with
# apt install ./build-release/packages/tavola_*.deb).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$TAV_ROOT/scripts/setup.sh"
BUILD_DIR="$TAV_ROOT/build-release"
TAV_BUILD_TYPE=Release TAV_BUILD_DIR="$BUILD_DIR" "$TAV_ROOT/scripts/build.sh"
rm -f "$BUILD_DIR"/packages/tavola_*.deb
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$BUILD_DIR/packages"
ls "$BUILD_DIR"/packages/tavola_*.deb
