#!/bin/sh
# make install puts a stripped program and its manual page under
# DESTDIR/PREFIX, and make uninstall with the same two removes both.
#   install_test.sh SOURCE_DIR BUILD_DIR STAGE
set -eu
src=$1 build=$2 stage=$3
rm -rf "$stage"
make -s -C "$src" BUILD="$build" DESTDIR="$stage" PREFIX=/opt/qrf install >/dev/null
bin=$stage/opt/qrf/bin/qrf man=$stage/opt/qrf/share/man/man1/qrf.1
test -x "$bin" || { echo "no program at $bin"; exit 1; }
test -s "$man" || { echo "no manual page at $man"; exit 1; }
if readelf -S "$bin" | grep -q '\.symtab'; then echo "$bin is not stripped"; exit 1; fi
make -s -C "$src" BUILD="$build" DESTDIR="$stage" PREFIX=/opt/qrf uninstall
test ! -e "$bin" || { echo "uninstall left $bin"; exit 1; }
test ! -e "$man" || { echo "uninstall left $man"; exit 1; }
rm -rf "$stage"
