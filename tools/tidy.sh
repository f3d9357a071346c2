#!/usr/bin/env bash
# Runs clang-tidy, as the committed .clang-tidy sets it up, over every C++
# file of src/ and tests/ that a build compiles (from the build's
# compile_commands.json), JOBS files at a time. Prints each finding once;
# exits 1 when there is any.
# Usage: tools/tidy.sh BUILD_DIR [JOBS]
set -euo pipefail
build=$(cd "$1" && pwd)
jobs=${2:-$(nproc)}
source=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v clang-tidy >/dev/null; then
  echo "tidy: clang-tidy is missing (Debian: sudo apt-get install clang-tidy)" >&2
  exit 1
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy: $build/compile_commands.json is missing: configure the build first" >&2
  exit 1
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
python3 -c '
import json, sys
source = sys.argv[2] + "/"
files = sorted({e["file"] for e in json.load(open(sys.argv[1]))
                if e["file"].startswith((source + "src/", source + "tests/"))})
sys.stdout.write("".join(f + "\0" for f in files))
' "$build/compile_commands.json" "$source" |
  xargs -0 -P "$jobs" -n 4 clang-tidy -p "$build" --quiet >"$log" 2>&1 || status=$?
# A header's finding comes once for each file that includes it.
grep -E '^/.*: (warning|error): ' "$log" | sort -u || true
if [ "$status" -ne 0 ]; then
  grep -qE '^/.*: (warning|error): ' "$log" || cat "$log"
  echo "tidy: findings (see above)" >&2
  exit 1
fi
echo "tidy: clean"
