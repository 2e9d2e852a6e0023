#!/usr/bin/env bash
# Builds bench_pdf, loads a scratch database on the private server and times
# the printed documents in a working directory that holds fonts/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR=${TAV_BUILD_DIR:-$ROOT/build}
"$ROOT/scripts/build.sh" --target bench_pdf >/dev/null
"$ROOT/scripts/db.sh" fresh bench_pdf
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/fonts"
cp /usr/share/fonts/truetype/freefont/FreeMono{,Bold,Oblique}.ttf "$WORK/fonts/"
cd "$WORK"
"$(find "$BUILD_DIR" -name bench_pdf -type f -perm -u+x | head -1)" bench_pdf "$ROOT/var/mysqld.sock"
