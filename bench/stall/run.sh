#!/usr/bin/env bash
# The longest stall of the event loop during each long action, on the sales
# benchmark's database of 100 000 documents (made by bench/sales/run.sh when
# missing), in a working folder that holds fonts/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR=${TAV_BUILD_DIR:-$ROOT/build}
DB=tav_bench_sales_100000
"$ROOT/scripts/build.sh" --target bench_stall >/dev/null
"$ROOT/scripts/db.sh" start
export MYSQL_UNIX_PORT="$ROOT/var/mysqld.sock"
bash "$ROOT/bench/sales/make-db.sh" 100000
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/fonts"
cp /usr/share/fonts/truetype/freefont/FreeMono{,Bold,Oblique}.ttf "$WORK/fonts/"
export TAV_KSEF_SCHEMA_DIR="$ROOT/data/ksef"
cd "$WORK"
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bench/stall/bench_stall" "$DB"
