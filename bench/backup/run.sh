#!/usr/bin/env bash
# Dump, restore and verification speed against the server's own tools, on a
# scratch database of about ROWS rows (default 1 000 000: a fifth documents,
# the rest items).
# Usage: bench/backup/run.sh (ROWS=100000 bench/backup/run.sh for a quick run)
#   dump:    our dump writer           vs  mariadb-dump --single-transaction of
#                                          the same database, and mydumper -t 2
#                                          (both read one consistent snapshot)
#   restore: our import of our file    vs  the mariadb client executing the
#                                          mariadb-dump file
#   verify:  tavola --verify of our file vs our import of it
#   stall:   the longest stall of the GUI thread's event loop while the
#            backup window's way of running a dump and an import does its work
# Goals: dump ratios <= 1.0, restore ratio <= 0.5, verify ratio <= 1.5; the
# import's peak memory must not grow with the file; stalls <= 50 ms. Both restored copies are
# checked against the source with CHECKSUM TABLE.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"
BUILD_DIR=${TAV_BUILD_DIR:-$TAV_ROOT/build}
ROWS=${ROWS:-1000000}
DUMP_RUNS=${DUMP_RUNS:-5}
RESTORE_RUNS=${RESTORE_RUNS:-5}
VERIFY_RUNS=${VERIFY_RUNS:-3}
DOCS=$((ROWS / 5))
ITEMS=$((ROWS - DOCS))

"$TAV_ROOT/scripts/build.sh" --target bench_backup >/dev/null
"$TAV_ROOT/scripts/db.sh" start
export MYSQL_UNIX_PORT="$TAV_SOCKET"
# The clients and the bench driver read the password from the environment,
# never from the command line.
TAV_DB_PASSWORD=$(tav_db_password)
export TAV_DB_PASSWORD MYSQL_PWD="$TAV_DB_PASSWORD"
CLIENT=(--no-defaults --socket="$TAV_SOCKET" --user=tav)
BENCH="$BUILD_DIR/tests/backup/bench_backup"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tav-bench-backup.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

sql() { mariadb "${CLIENT[@]}" "$@"; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }
empty_db() { sql -e "DROP DATABASE IF EXISTS \`$1\`; CREATE DATABASE \`$1\` CHARACTER SET utf8mb4 COLLATE utf8mb4_polish_ci"; }
sums() { sql -N "$1" -e "CHECKSUM TABLE tav_sprzedaz, tav_sprzedaz_poz, tav_kontrahenci" | awk '{ print $2 }' | tr '\n' ' '; }

echo "Filling tav_bench: $DOCS documents, $ITEMS items ..."
"$TAV_ROOT/scripts/db.sh" fresh tav_bench
sql tav_bench <<SQL
INSERT INTO tav_kontrahenci (nazwa, adres, kod, miasto, NIP, uwagi)
SELECT CONCAT('Firma ', seq, IF(seq % 7 = 0, ' O''Neil "Ogród" \\\\ Sp. z o.o.', '')),
       CONCAT('ul. Długa ', seq), '30-698', 'Kraków', LPAD(seq, 10, '7'),
       IF(seq % 3 = 0, CONCAT('Notatka ', seq, '\nDruga linia: żółw'), NULL)
FROM seq_1_to_500;
INSERT INTO tav_sprzedaz (nr_dok, rodz_dok, data, data_sprzedazy, termin_pl_liczba, termin_pl,
                          forma_pl, nr_kontrahenta, rezerwa)
SELECT seq, ELT(1 + seq % 3, 'f', 'r', 'p'), DATE '2024-01-01' + INTERVAL seq % 700 DAY,
       DATE '2024-01-01' + INTERVAL seq % 700 DAY, IF(seq % 4 = 0, 14, NULL),
       IF(seq % 4 = 0, DATE '2024-01-15' + INTERVAL seq % 700 DAY, NULL), 1 + seq % 11, 1 + seq % 500, NULL
FROM seq_1_to_$DOCS;
INSERT INTO tav_sprzedaz_poz (id, id_towaru, nazwa_tow, ilosc, jm, vat, cena)
SELECT 1 + seq % $DOCS, 1 + seq % 300,
       CONCAT('Towar nr ', seq % 300, IF(seq % 10 = 0, ' "Łopata" O''Neil: 10:30; \\\\ kpl.', '')),
       (seq % 97) / 4, 20, 23, (seq % 100000) / 100
FROM seq_1_to_$ITEMS;
SQL
SOURCE_SUMS=$(sums tav_bench)
# Time a database at rest: the server first writes the fill out to disk
# (at most a minute), which would otherwise compete with whichever run
# comes first, and with the dump file's own fsync.
dirty() { sql -N -e "SHOW GLOBAL STATUS LIKE 'Innodb_buffer_pool_pages_dirty'" | awk '{ print $2 }'; }
for _ in $(seq 60); do [ "$(dirty)" -lt 1000 ] && break; sleep 1; done

# The machine is shared: each dump and restore runs five times,
# alternating with its reference, and the best time of each counts; so does
# the best of the verifications.
echo "Dump ($DUMP_RUNS runs each) ..."
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
T_MDUMP="" T_DUMP="" T_MYDUMPER=""
# mydumper reads the password from a file of the run's own, not the command line.
(umask 077; printf '[client]\npassword=%s\n[mydumper]\npassword=%s\n' "$TAV_DB_PASSWORD" \
  "$TAV_DB_PASSWORD" >"$WORK/mydumper.cnf")
for _ in $(seq "$DUMP_RUNS"); do
  t=$(now); mariadb-dump "${CLIENT[@]}" --single-transaction --result-file="$WORK/mariadb-dump.sql" tav_bench
  T_MDUMP=$(best "$T_MDUMP" "$(since "$t")")
  rm -rf "$WORK/mydumper"
  t=$(now); mydumper --defaults-file="$WORK/mydumper.cnf" --socket="$TAV_SOCKET" --user=tav -t 2 \
    --trx-consistency-only --database=tav_bench --outputdir="$WORK/mydumper" >/dev/null
  T_MYDUMPER=$(best "$T_MYDUMPER" "$(since "$t")")
  rm -f "$WORK/ours.sql"
  t=$(now); TAV_BENCH_DB=tav_bench "$BENCH" dump "$WORK/ours.sql" 2>"$WORK/dump.err" ||
    { cat "$WORK/dump.err" >&2; exit 1; }
  T_DUMP=$(best "$T_DUMP" "$(since "$t")")
done

echo "Restore ($RESTORE_RUNS runs each) ..."
T_CLIENT="" T_IMPORT=""
for _ in $(seq "$RESTORE_RUNS"); do
  empty_db tav_bench_client
  t=$(now); sql tav_bench_client <"$WORK/mariadb-dump.sql"; T_CLIENT=$(best "$T_CLIENT" "$(since "$t")")
  empty_db tav_bench_import
  t=$(now); TAV_BENCH_DB=tav_bench_import "$BENCH" import "$WORK/ours.sql" >/dev/null 2>"$WORK/import.err" ||
    { cat "$WORK/import.err" >&2; exit 1; }
  T_IMPORT=$(best "$T_IMPORT" "$(since "$t")")
done
PEAK_MB=$(awk '/^peak_kb/ { printf "%.0f", $2 / 1024 }' "$WORK/import.err")

echo "Verify ($VERIFY_RUNS runs) ..."
T_VERIFY=""
for _ in $(seq "$VERIFY_RUNS"); do
  t=$(now)
  TAV_BENCH_DB=tav_bench "$BENCH" verify "$WORK/ours.sql" >"$WORK/verify.out" 2>&1 ||
    { echo "--verify failed:" >&2; cat "$WORK/verify.out" >&2; exit 1; }
  T_VERIFY=$(best "$T_VERIFY" "$(since "$t")")
done

echo "Event loop stalls ..."
rm -f "$WORK/window.sql"
STALL_DUMP=$(TAV_BENCH_DB=tav_bench "$BENCH" window-dump "$WORK/window.sql" 2>&1 | awk '/^stall_ms/ { print $2 }')
empty_db tav_bench_window
STALL_IMPORT=$(TAV_BENCH_DB=tav_bench_window "$BENCH" window-import "$WORK/ours.sql" 2>&1 | awk '/^stall_ms/ { print $2 }')
sql -e "DROP DATABASE tav_bench_window"

[ "$(sums tav_bench_client)" = "$SOURCE_SUMS" ] || { echo "the client's copy differs" >&2; exit 1; }
[ "$(sums tav_bench_import)" = "$SOURCE_SUMS" ] || { echo "our import's copy differs" >&2; exit 1; }
sql -e "DROP DATABASE tav_bench_client; DROP DATABASE tav_bench_import"

size() { du -m "$1" | cut -f1; }
echo
printf 'rows: %d   our file: %s MB   mariadb-dump file: %s MB\n' "$((DOCS + ITEMS + 500))" \
  "$(size "$WORK/ours.sql")" "$(size "$WORK/mariadb-dump.sql")"
printf 'dump:    ours %6.2f s   mariadb-dump   %6.2f s   ratio %.2f (goal <= 1.0)\n' \
  "$T_DUMP" "$T_MDUMP" "$(awk -v a="$T_DUMP" -v b="$T_MDUMP" 'BEGIN { print a / b }')"
printf 'dump:    ours %6.2f s   mydumper -t 2  %6.2f s   ratio %.2f (goal <= 1.0)\n' \
  "$T_DUMP" "$T_MYDUMPER" "$(awk -v a="$T_DUMP" -v b="$T_MYDUMPER" 'BEGIN { print a / b }')"
printf 'restore: ours %6.2f s   mariadb client %6.2f s   ratio %.2f (goal <= 0.5)\n' \
  "$T_IMPORT" "$T_CLIENT" "$(awk -v a="$T_IMPORT" -v b="$T_CLIENT" 'BEGIN { print a / b }')"
printf 'verify:  ours %6.2f s   our import     %6.2f s   ratio %.2f (goal <= 1.5)\n' \
  "$T_VERIFY" "$T_IMPORT" "$(awk -v a="$T_VERIFY" -v b="$T_IMPORT" 'BEGIN { print a / b }')"
printf 'event loop: longest stall %s ms during a dump, %s ms during an import (goal <= 50 ms)\n' \
  "$STALL_DUMP" "$STALL_IMPORT"
printf 'import peak memory: %s MB for a %s MB file (goal: independent of the file size)\n' \
  "$PEAK_MB" "$(size "$WORK/ours.sql")"
