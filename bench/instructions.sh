#!/usr/bin/env bash
# Instructions counted by callgrind, a measure that other work on the
# machine does not move: start-up (an empty source) and the run in one
# thread over the first 20 MB of the Free Pascal sources concatenated.
# Usage: bench/instructions.sh QRF_BINARY [FPCSRC]
set -euo pipefail
qrf=$(realpath "$1")
fpcsrc=${2:-/usr/share/fpcsrc}
command -v valgrind >/dev/null || { echo "instructions.sh: valgrind is missing" >&2; exit 1; }
work=$(mktemp -d /dev/shm/qrf-instructions-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
: > empty.pas
find "$fpcsrc" -type f \( -name '*.pas' -o -name '*.pp' -o -name '*.inc' \) | LC_ALL=C sort |
  xargs cat 2>/dev/null | head -c 20000000 > head20.pas || true
cpu=$(taskset -cp $$ | sed 's/.*: //; s/[,-].*//')
for src in empty.pas head20.pas; do
  rm -f OUT.QRF
  count=$(taskset -c "$cpu" valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    "$qrf" "$src" OUT.QRF </dev/null 2>&1 >/dev/null | sed -n 's/.*Collected : //p')
  printf '%-12s %s instructions\n' "$src" "$count"
done
