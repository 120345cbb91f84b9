#!/usr/bin/env bash
# The shipped headless program under Wine over album folders that are links. Wine makes no links
# of its own, but shows a Unix symbolic link in its drive as a reparse point that every opening
# follows: the folder opened is the one it leads to, and that decides.
#   album_links_e2e.sh WINE_RUN WINE_DIR zelivar-tagger-cli.exe
#
#   Real/01 - Real.mp3
#   Alias -> Real           inside: an album, its track the same file as Real's
#   Out   -> ../Outside     leads out: refused, unless -L
#   Self  -> .              the archive itself is not inside itself
set -euo pipefail
wine_run=$1 wine_dir=$2 program=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "album_links_e2e: $*" >&2
    exit 1
}

archive="$work/Архив"
mkdir -p "$archive/Real" "$work/Outside"
head -c 1000 /dev/zero | tr '\0' x >"$archive/Real/01 - Real.mp3"
head -c 1000 /dev/zero | tr '\0' x >"$work/Outside/01 - Out.mp3"
ln -s Real "$archive/Alias"
ln -s ../Outside "$archive/Out"
ln -s . "$archive/Self"
cp "$program" "$archive/"
cd "$archive"

# Runs the program with these options; its output in out and err, CR LF as LF; its status in status.
run() {
    status=0
    "$wine_run" "$wine_dir" "./$(basename "$program")" "$@" </dev/null >"$work/out" 2>"$work/err" ||
        status=$?
    sed -i 's/\r$//' "$work/out" "$work/err"
}
size() { stat -c %s "$1"; }

run -n
[ "$status" -eq 0 ] || fail "dry run: exit status $status: $(cat "$work/err")"
# One file reached through two album folders: the dry run says what the run will do, the block
# at the first reach and "already tagged" at the second, whichever the listing gives first.
first=Real second=Alias
grep -qxF $'would tag\tAlias/01 - Real.mp3\t«Real»' "$work/out" && first=Alias second=Real
for line in $'would tag\t'"$first"$'/01 - Real.mp3\t«Real»' $'already tagged\t'"$second"'/01 - Real.mp3'; do
    grep -qxF "$line" "$work/out" || fail "dry run: no line '$line': $(cat "$work/out")"
done
for album in Out Self; do
    grep -q "^leads out	$album	→" "$work/out" || fail "dry run: $album does not lead out: $(cat "$work/out")"
done
[ "$(size "$archive/Real/01 - Real.mp3")" -eq 1000 ] || fail "the dry run wrote"

run
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/err")"
# One file reached through two album folders gets one block, whichever comes first.
[ "$(size "$archive/Real/01 - Real.mp3")" -eq 1128 ] || fail "Real's track did not get one block"
[ "$(size "$work/Outside/01 - Out.mp3")" -eq 1000 ] || fail "a track outside the archive was written"
grep -q '^Summary: 1 tagged now, 1 already tagged, 0 could not be opened, in 2 album folders' \
    "$work/err" || fail "unexpected summary: $(cat "$work/err")"
[ "$(grep -c 'File not found :(' "$work/err")" -eq 2 ] ||
    fail "not one 'File not found :(' for each link that leads out: $(cat "$work/err")"

run -L
[ "$status" -eq 0 ] || fail "-L: exit status $status: $(cat "$work/err")"
[ "$(size "$work/Outside/01 - Out.mp3")" -eq 1128 ] || fail "-L: the link out was not followed"
[ "$(size "$archive/Real/01 - Real.mp3")" -eq 1128 ] || fail "-L: Real's track changed again"
echo "album_links_e2e: links inside walked, links out refused, and followed with -L"
