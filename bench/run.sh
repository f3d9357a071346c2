#!/usr/bin/env bash
# Whole runs of qrf against `cat`, written up as docs/PERFORMANCE.md with a
# plot (bench/bench.py says how it measures); with BENCH_MICRO=1 also the
# micro-benchmarks of the engine's hot paths.
# Usage: bench/run.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
python3 "$here/bench.py" "$build/qrf" "$here/../docs"
if [ "${BENCH_MICRO:-0}" = 1 ]; then
  "$build/bench/engine_bench" --benchmark_min_time=0.2
fi
