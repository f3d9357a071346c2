#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build for SECONDS each, from a copy of
# its seed corpus, and prints its executions; stops at the first finding.
# Usage: tools/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
source=$(cd "$(dirname "$0")/.." && pwd)
for target in "$build"/tests/fuzz/fuzz_*; do
  name=${target##*/fuzz_}
  corpus=$build/corpus/$name
  mkdir -p "$corpus"
  [ -d "$source/tests/fuzz/$name" ] && cp -n "$source/tests/fuzz/$name"/* "$corpus"/ 2>/dev/null || true
  log=$build/fuzz-$name.log
  echo "fuzz $name: ${seconds} s"
  if ! (cd "$build" && "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$corpus" > "$log" 2>&1); then
    tail -40 "$log"
    echo "fuzz $name: FINDING (see $log and $build/crash-*)" >&2
    exit 1
  fi
  grep -E "stat::number_of_executed_units" "$log" | sed "s/^/  /"
done
