#!/usr/bin/env bash
# The shipped headless program under Wine over names that Win32 path parsing would bend: album
# folders ending in a dot and in a space, and a track whose full path passes 300 characters.
# Each track must end exactly as it was plus its one block.
#   odd_names_e2e.sh WINE_RUN WINE_DIR zelivar-tagger-cli.exe
set -euo pipefail
wine_run=$1 wine_dir=$2 program=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "odd_names_e2e: $*" >&2
    exit 1
}

archive="$work/Архив"
long_album=$(printf 'Long album %.0s' $(seq 18))   # 198 characters
long_track="01 - $(printf 'song%.0s' $(seq 25)).mp3"  # 109 characters
declare -A titles=(
    ["Live./01 - Концерт.mp3"]="Концерт"
    ["Demo /02 - Проба .mp3"]="Проба "
    ["Demo /03 - Two dots..mp3"]="Two dots."
    ["$long_album/$long_track"]="$(printf 'song%.0s' $(seq 25))"
)
for track in "${!titles[@]}"; do
    mkdir -p "$archive/$(dirname "$track")"
    head -c 1000 /dev/zero | tr '\0' x >"$archive/$track"
done
# Z:\ and the Unix path: the Windows path is two characters longer.
[ $(("${#archive}" + 1 + ${#long_album} + 1 + ${#long_track})) -gt 300 ] || fail "the long path is too short"

# The 128 bytes a track with this song title must end in.
block() {
    printf TAG
    { printf '%s' "$1" | iconv -f UTF-8 -t CP1251; head -c 30 /dev/zero; } | head -c 30
    { printf 'Зеливар Тромбуксия' | iconv -f UTF-8 -t CP1251; head -c 30 /dev/zero; } | head -c 30
    head -c 64 /dev/zero
    printf '\377'
}

cp "$program" "$archive/"
cd "$archive"
status=0
"$wine_run" "$wine_dir" "./$(basename "$program")" </dev/null >"$work/out" 2>"$work/err" || status=$?
# The console ends each line in CR LF.
tr -d '\r' <"$work/err" >"$work/lines" && mv "$work/lines" "$work/err"
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/err")"
grep -qx 'Таги прописаны успешно :)' "$work/err" || fail "no completion text: $(cat "$work/err")"
! grep -q 'File not found' "$work/err" || fail "a track was not found: $(cat "$work/err")"

for track in "${!titles[@]}"; do
    [ "$(stat -c %s "$track")" -eq 1128 ] || fail "$track did not grow by one block"
    head -c 1000 /dev/zero | tr '\0' x | cmp -s - <(head -c 1000 "$track") ||
        fail "$track changed before its end"
    cmp -s <(block "${titles[$track]}") <(tail -c 128 "$track") || fail "$track: wrong block"
done
echo "odd_names_e2e: ${#titles[@]} tracks under odd and long names tagged byte-exact"
