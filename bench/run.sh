#!/usr/bin/env bash
# Whole runs: qrf on a 100 MB concatenation of real Pascal next to `cat`
# copying the same file, with the peak memory; then the micro-benchmarks.
# Usage: bench/run.sh BUILD_DIR [SIZE_MB]
set -euo pipefail
build=$(cd "$1" && pwd)
size_mb=${2:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -d /usr/share/fpcsrc ]; then
  find /usr/share/fpcsrc \( -name '*.pas' -o -name '*.pp' -o -name '*.inc' \) -print0 |
    sort -z | xargs -0 cat > "$work/all.src"
  while [ "$(stat -c %s "$work/all.src")" -lt $((size_mb << 20)) ]; do
    cat "$work/all.src" "$work/all.src" > "$work/twice.src" && mv "$work/twice.src" "$work/all.src"
  done
  head -c $((size_mb * 1000000)) "$work/all.src" > "$work/big.pas"
  rm "$work/all.src"
else
  echo "(no /usr/share/fpcsrc: a generated source instead)"
  python3 - "$work/big.pas" "$size_mb" <<'PY'
import random, sys
random.seed(1)
words = ["Value%d" % i for i in range(50000)]
out, size = [], 0
while size < int(sys.argv[2]) * 1000000:
    line = "  %s := %s + %d; { note } Write('x');\r\n" % (random.choice(words), random.choice(words), size % 97)
    out.append(line); size += len(line)
open(sys.argv[1], "w").write("".join(out))
PY
fi
cat "$work/big.pas" > /dev/null  # into the page cache

best() {  # best of three wall-clock times of a command, in seconds
  local best=999
  for _ in 1 2 3; do
    rm -f "$work/BIG.QRF" "$work/copy"
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    best=$(echo "$end - $start" | bc | awk -v b="$best" '{ print ($1 < b) ? $1 : b }')
  done
  echo "$best"
}
cd "$work"
cat_time=$(best sh -c 'cat big.pas > copy')
qrf_time=$(best "$build/qrf" big.pas)
rm -f BIG.QRF
peak=$(/usr/bin/time -f %M "$build/qrf" big.pas 2>&1 >/dev/null | tail -1)
echo "source:      $(stat -c %s big.pas) bytes, $(wc -l < big.pas) lines"
echo "cat:         ${cat_time} s"
echo "qrf:         ${qrf_time} s  ($(echo "$qrf_time / $cat_time" | bc -l | xargs printf '%.1f') x cat)"
echo "qrf peak:    ${peak} KB resident"
cd - > /dev/null
"$build/bench/engine_bench" --benchmark_min_time=0.2
