#!/bin/sh
# cpack -G DEB builds a package that lintian passes without an error or a warning, that holds
# the programs, their desktop files and manual pages, the copyright file with the licence and
# the change log of this very version, depends on Qt and on a font with Cyrillic glyphs, and
# whose programs run once unpacked.
set -eu
build_dir=$1
source_dir=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/zelivar-tagger_*.deb)

# Lintian's own verdict; its complaint about running as root is no finding.
if ! lintian --fail-on error,warning "$deb" >"$out/lintian" 2>&1; then
  echo "lintian finds fault with the package:" >&2
  cat "$out/lintian" >&2
  exit 1
fi

depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 fonts-dejavu-core; do
  case $depends in *"$d"*) ;; *) echo "no dependency on $d: $depends" >&2; exit 1 ;; esac
done
dpkg-deb -x "$deb" "$out/root"
doc=usr/share/doc/zelivar-tagger
for f in usr/bin/zelivar-tagger usr/share/applications/org.zelivar.tagger.desktop \
         usr/share/icons/hicolor/32x32/apps/zelivar-tagger.png \
         usr/share/man/man1/zelivar-tagger.1.gz usr/share/man/man1/zelivar-tagger-cli.1.gz \
         $doc/copyright $doc/changelog.gz; do
  [ -e "$out/root/$f" ] || { echo "not in the package: $f" >&2; exit 1; }
done

# The copyright file carries the licence's terms word for word.
sed -n '/^Copyright (c) /,$p' "$source_dir/LICENSE" | tail -n +3 >"$out/terms"
sed -n '/^License: Expat$/,$p' "$out/root/$doc/copyright" | tail -n +2 |
  sed 's/^ //; s/^\.$//' >"$out/copyright-terms"
diff -u "$out/terms" "$out/copyright-terms" >&2 || {
  echo "the copyright file does not carry LICENSE's terms" >&2; exit 1; }

# The newest change log entry is this package's version.
version=$(dpkg-deb -f "$deb" Version)
gzip -dc "$out/root/$doc/changelog.gz" >"$out/changelog"
logged=$(dpkg-parsechangelog -l "$out/changelog" -S Version)
[ "$logged" = "$version" ] || { echo "change log ends at $logged, package is $version" >&2; exit 1; }

"$out/root/usr/bin/zelivar-tagger-cli" --version | grep -q "$version"
echo "package: ok"
