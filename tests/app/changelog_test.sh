#!/bin/sh
# The package's change log is made from CHANGELOG.md: every release becomes one entry that
# Debian's own parser reads back with its version, date and every item, semicolons and brackets
# intact; a line that is neither an item nor its continuation stops the build.
set -eu
source_dir=$1
script=$source_dir/cmake/debian-changelog.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert() {
  cmake -DSOURCE="$1" -DOUTPUT="$work/changelog" -DPACKAGE=zelivar-tagger \
    "-DMAINTAINER=Packager <packager@example.org>" -P "$script"
}

cat >"$work/CHANGELOG.md" <<'MD'
# Changelog

A preamble; with [brackets] and semicolons.

## 1.1.0.0 - 2027-03-02

- Options [--dry-run]; a second item
  that goes on; and on.
- Третий пункт.

## 1.0.0.1 - 2026-12-11

- The first release.
MD
convert "$work/CHANGELOG.md"
[ "$(dpkg-parsechangelog -l "$work/changelog" --format rfc822 --all | grep '^Version:' |
  tr '\n' ' ')" = "Version: 1.1.0.0 Version: 1.0.0.1 " ]
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Date)" = "Tue, 02 Mar 2027 00:00:00 +0000" ]
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Maintainer)" = "Packager <packager@example.org>" ]
dpkg-parsechangelog -l "$work/changelog" -S Changes >"$work/changes"
cat >"$work/expected" <<'TXT'

zelivar-tagger (1.1.0.0) unstable; urgency=medium
.
  * Options [--dry-run]; a second item
    that goes on; and on.
  * Третий пункт.
TXT
diff -u "$work/expected" "$work/changes"
! grep -q preamble "$work/changelog"

printf '## 1.0.0.1 - 2026-12-11\n\n- An item.\nA stray line.\n' >"$work/stray.md"
if convert "$work/stray.md" 2>"$work/error"; then
  echo "a stray line passed" >&2; exit 1
fi
grep -q "stray.md:4" "$work/error"
echo "changelog: ok"
