#!/usr/bin/env bash
# Installs what is missing, builds Tavola and starts it in runtime/ on the
# program's own database, made the way an installed program makes it
# (tavola --setup-local --demo, once), with its data under var/xdg/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$TAV_ROOT/scripts/setup.sh"
TAV_BUILD_TYPE=Release TAV_BUILD_DIR="$TAV_ROOT/build-release" "$TAV_ROOT/scripts/build.sh"
TAVOLA="$TAV_ROOT/build-release/src/app/tavola"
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
# Short on purpose: the server's socket lives beside its data.
export XDG_DATA_HOME="$TAV_VAR/xdg"
cd "$RUNTIME"
if [ ! -d "$XDG_DATA_HOME/tavola/baza" ] || [ ! -f config.dat ]; then
  "$TAVOLA" --setup-local --demo
fi
exec "$TAVOLA" "$@"
