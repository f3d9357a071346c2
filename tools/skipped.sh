#!/bin/sh
# Names each test the last ctest run in BUILD skipped, with the reason the
# test gave (ctest itself shows only "Skipped").
#   tools/skipped.sh BUILD
log=${1:-build}/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
  /^\[ RUN      \] / { name = $4 }
  / Skipped$/ && name != "" {
    getline why
    if (why ~ /^\[  SKIPPED \]/) why = "(no reason given)"
    skipped[name] = why
  }
  END {
    n = 0
    for (name in skipped) n++
    if (n == 0) exit
    print n " skipped, and why:"
    for (name in skipped) print "  " name ": " skipped[name]
  }' "$log" | { if read -r head; then echo "$head"; sort; fi; }
