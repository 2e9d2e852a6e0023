#!/usr/bin/env bash
# Installs what is missing, builds Tavola, starts the private database with the
# demo data (loaded once, into a fresh database) and starts the program in runtime/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$TAV_ROOT/scripts/setup.sh"
TAV_BUILD_TYPE=Release TAV_BUILD_DIR="$TAV_ROOT/build-release" "$TAV_ROOT/scripts/build.sh"
"$TAV_ROOT/scripts/db.sh" start
if [ ! -f "$TAV_VAR/demo-loaded" ]; then
  "$TAV_ROOT/scripts/db.sh" fresh tav
  "$TAV_ROOT/scripts/db.sh" sql tav < "$TAV_ROOT/sql/demo.sql"
  touch "$TAV_VAR/demo-loaded"
fi
RUNTIME="$TAV_ROOT/runtime"
mkdir -p "$RUNTIME/fonts" "$RUNTIME/pomoc"
for f in FreeMono.ttf FreeMonoBold.ttf FreeMonoOblique.ttf; do
  cp -u "/usr/share/fonts/truetype/freefont/$f" "$RUNTIME/fonts/"
done
# The FA(3) schema, also for checking exported invoices with xmllint there.
cp -ru "$TAV_ROOT/data/ksef" "$RUNTIME/"
if [ -f "$TAV_ROOT/build-release/docs/pomoc.pdf" ]; then
  cp -u "$TAV_ROOT/build-release/docs/pomoc.pdf" "$RUNTIME/pomoc/pomoc.pdf"
fi
export MYSQL_UNIX_PORT="$TAV_SOCKET"
cd "$RUNTIME"
exec "$TAV_ROOT/build-release/src/app/tavola" "$@"
