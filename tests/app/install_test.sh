#!/bin/sh
# cmake --install puts the program, its desktop entry, metadata and icons where the desktop
# looks for them, the manual pages where man finds them, readable without a warning, and the
# copyright file and change log beside the other documentation.
set -eu
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for f in bin/zelivar-tagger bin/zelivar-tagger-cli \
         share/applications/org.zelivar.tagger.desktop \
         share/metainfo/org.zelivar.tagger.metainfo.xml \
         share/icons/hicolor/16x16/apps/zelivar-tagger.png \
         share/icons/hicolor/32x32/apps/zelivar-tagger.png \
         share/man/man1/zelivar-tagger.1.gz share/man/man1/zelivar-tagger-cli.1.gz \
         share/doc/zelivar-tagger/copyright share/doc/zelivar-tagger/changelog.gz; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
[ -x "$prefix/bin/zelivar-tagger" ]
for page in zelivar-tagger zelivar-tagger-cli; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page(1): $warnings" >&2; exit 1; }
done
echo "install: ok"
