#!/usr/bin/env bash
# Applies the repository's clang-format to every C++ source; with --check it
# only lists the files that differ (exit 1 when any does). Run it before a
# commit; nothing enforces it, so a hurried fix is never blocked by layout.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$TAV_ROOT"
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
    'bench/*.cpp' 'bench/*.h')
if [ "${1:-}" = "--check" ]; then
  differ=0
  for f in "${files[@]}"; do
    if ! clang-format --style=file "$f" | cmp -s - "$f"; then
      echo "$f"
      differ=1
    fi
  done
  exit $differ
fi
clang-format --style=file -i "${files[@]}"
