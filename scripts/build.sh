#!/usr/bin/env bash
# Configures and builds into build/ (or $TAV_BUILD_DIR). One build at a time:
# the lock keeps parallel callers from fighting over two cores.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
BUILD_DIR=${TAV_BUILD_DIR:-$TAV_ROOT/build}
TYPE=${TAV_BUILD_TYPE:-RelWithDebInfo}
mkdir -p "$BUILD_DIR"
exec 9>"$BUILD_DIR/.build.lock"
flock 9
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] || [ ! -f "$BUILD_DIR/Makefile" ]; then
  cmake -S "$TAV_ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$TYPE"
else
  # A target added since the last configure is unknown to make until then.
  cmake "$BUILD_DIR" >/dev/null
fi
cmake --build "$BUILD_DIR" -j"$(nproc)" "$@"
