#!/usr/bin/env bash
# Installs what is missing, builds, starts the private database and runs every test.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$TAV_ROOT/scripts/setup.sh"
"$TAV_ROOT/scripts/build.sh"
"$TAV_ROOT/scripts/db.sh" start
if [ -n "${CI:-}" ]; then
  # Nothing may outlive a CI run.
  trap '"$TAV_ROOT/scripts/db.sh" stop' EXIT
fi
export MYSQL_UNIX_PORT="$TAV_SOCKET"
export QT_QPA_PLATFORM=offscreen
cd "${TAV_BUILD_DIR:-$TAV_ROOT/build}"
ctest --output-on-failure --timeout 600 "$@"
