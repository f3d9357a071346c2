#!/usr/bin/env bash
# Whole runs of qrf against `cat`, on tmpfs and on the disk's file system,
# written up as docs/PERFORMANCE.md with a plot (bench/bench.py says how it
# measures; the figures also go to BUILD_DIR/bench-results.json); with
# BENCH_MICRO=1 also the micro-benchmarks of the engine's hot paths.
# BENCH_DISK names the folder on the disk (default: BUILD_DIR). With
# BENCH_INSTRUCTIONS=1 also callgrind's instruction counts
# (bench/instructions.sh), which the machine's other work does not move.
# Usage: bench/run.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
python3 "$here/bench.py" "$build/qrf" "$here/../docs" "${BENCH_DISK:-$build}" "$build/bench-results.json"
if [ "${BENCH_INSTRUCTIONS:-0}" = 1 ]; then
  "$here/instructions.sh" "$build/qrf"
fi
if [ "${BENCH_MICRO:-0}" = 1 ]; then
  "$build/bench/engine_bench" --benchmark_min_time=0.2
fi
