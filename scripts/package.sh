#!/usr/bin/env bash
# Installs what is missing, builds a release and writes the Debian 12 package
# build-package/packages/tavola_<version>_<arch>.deb (install it with
# apt install ./build-package/packages/tavola_*.deb).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$TAV_ROOT/scripts/setup.sh"
# The package needs the program, its guide, icon and manual, not the tests
# and benchmarks: their build tree is configured without them.
BUILD_DIR="$TAV_ROOT/build-package"
if [ -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake "$BUILD_DIR" -DBUILD_TESTING=OFF >/dev/null
else
  cmake -S "$TAV_ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
fi
cmake --build "$BUILD_DIR" -j"$(nproc)"
rm -f "$BUILD_DIR"/packages/tavola_*.deb
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$BUILD_DIR/packages"
ls "$BUILD_DIR"/packages/tavola_*.deb
