#!/usr/bin/env bash
# Runs every benchmark under bench/ (each prints its figures and ratios
# against the reference tools). Takes several minutes: it builds scratch
# databases of 100 000 to 1 000 000 rows on the private server.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$TAV_ROOT/scripts/setup.sh"
"$TAV_ROOT/scripts/db.sh" start
for run in "$TAV_ROOT"/bench/*/run.sh; do
  echo "== $(basename "$(dirname "$run")")"
  bash "$run"
done
