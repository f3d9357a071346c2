#!/bin/sh
# The manual page renders at 80 columns without a warning from man or groff.
#   manual_test.sh MANUAL_PAGE
# Status 77 (skipped) where man is not installed.
set -u
page=$1
if ! command -v man >/dev/null 2>&1; then
  echo "skipped: man is not installed"
  exit 77
fi
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 0 ] || [ -n "$warnings" ]; then
  echo "man --warnings -l $page (status $status):"
  echo "$warnings"
  exit 1
fi
