#!/usr/bin/env bash
# Sales tab on N documents with 5 items each: time to show the tab, the cost
# of one cursor move against the same statements sent by the mariadb client,
# and the process's peak memory.
#   bench/sales/run.sh [N ...]     default: 100000 1000000, side by side
# TAV_BENCH_SHOT=FILE.png also saves a picture of the tab on the first size.
set -euo pipefail
cd "$(dirname "$0")/../.."
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(100000 1000000)
scripts/build.sh --target bench_salestab >/dev/null
scripts/db.sh start
export MYSQL_UNIX_PORT="$PWD/var/mysqld.sock"
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
for n in "${SIZES[@]}"; do
  bash bench/sales/make-db.sh "$n"
  echo "-- $n documents"
  TAV_BENCH_FIGURES="$OUT/$n.tsv" QT_QPA_PLATFORM=offscreen \
    build/bench/sales/bench_salestab "tav_bench_sales_$n"
  unset TAV_BENCH_SHOT
done
[ ${#SIZES[@]} -gt 1 ] || exit 0
# One column per size; then what the data's growth costs per document.
echo "-- side by side"
awk -F'\t' -v sizes="${SIZES[*]}" '
  BEGIN { n = split(sizes, size, " ") }
  { file = FILENAME; sub(/.*\//, "", file); sub(/\.tsv$/, "", file)
    if (!($1 in seen)) { seen[$1] = 1; order[++rows] = $1; unit[$1] = $3 }
    value[$1, file] = $2 }
  END {
    printf "%-40s", ""; for (i = 1; i <= n; i++) printf " %14s", size[i] " docs"; printf "\n"
    for (r = 1; r <= rows; r++) {
      k = order[r]; printf "%-40s", k
      for (i = 1; i <= n; i++) printf " %11.2f %-2s", value[k, size[i]], unit[k]
      printf "\n"
    }
    small = size[1]; big = size[n]; k = "peak memory, showing the tab"
    perDoc = (value[k, big] - value[k, small]) * 1024 * 1024 / (big - small)
    printf "memory per document (with its 5 items) %9.0f bytes; peak at %s is %.2fx that at %s\n",
           perDoc, big, value[k, big] / value[k, small], small
  }' $(for n in "${SIZES[@]}"; do echo "$OUT/$n.tsv"; done)
