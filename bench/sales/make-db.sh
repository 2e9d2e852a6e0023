#!/usr/bin/env bash
# Makes the sales benchmark's database of N documents (5 items each) unless it
# is there already: tav_bench_sales_N. Run with MYSQL_UNIX_PORT set.
set -euo pipefail
cd "$(dirname "$0")/../.."
N=${1:-100000}
DB=tav_bench_sales_$N
if ! scripts/db.sh sql "$DB" -N -e "SELECT COUNT(*) FROM tav_sprzedaz" 2>/dev/null | grep -qx "$N"; then
  echo "generating $DB ..." >&2
  scripts/db.sh fresh "$DB"
  # The program reads columns the upgrade steps add.
  for step in sql/upgrade/*.sql; do scripts/db.sh sql "$DB" < "$step" >/dev/null; done
  sed "s/100000/$N/g" bench/sales/gen.sql | scripts/db.sh sql "$DB" >/dev/null
fi
