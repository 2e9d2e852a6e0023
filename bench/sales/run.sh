#!/usr/bin/env bash
# Sales tab on 100 000 documents / 500 000 items: time to show the tab and the
# cost of one cursor move, against the same statements sent by the mariadb client.
set -euo pipefail
# TAV_BENCH_SHOT=FILE.png also saves a picture of the tab opened on that database.
cd "$(dirname "$0")/../.."
DB=tav_bench_sales
scripts/build.sh --target bench_salestab >/dev/null
scripts/db.sh start
export MYSQL_UNIX_PORT="$PWD/var/mysqld.sock"
if ! scripts/db.sh sql "$DB" -N -e "SELECT COUNT(*) FROM tav_sprzedaz" 2>/dev/null | grep -qx 100000; then
  echo "generating $DB ..."
  scripts/db.sh fresh "$DB"
  scripts/db.sh sql "$DB" < bench/sales/gen.sql >/dev/null
fi
QT_QPA_PLATFORM=offscreen build/bench/sales/bench_salestab "$DB"
