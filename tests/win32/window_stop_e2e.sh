#!/usr/bin/env bash
# The real window under Wine stopped mid-run as a person would: Enter starts a run over an archive
# of 4000 tracks, Esc asks, Enter on the question stops; the process must end with status 0,
# without a further box, soon after that Enter, every track either tagged or untouched and not all
# tagged. Prints the time from that Enter to the end of the process.
#   window_stop_e2e.sh WINE_RUN WINE_DIR PROGRAM.exe
set -euo pipefail
wine_run=$1 wine_dir=$2 program=$3

. "$(dirname "$0")/window_lib.sh"

archive="$work/archive"
tracks=4000
python3 - "$archive" <<'PY'
import os, sys
root = sys.argv[1]
for a in range(40):
    album = os.path.join(root, "Album %02d" % a)
    os.makedirs(album)
    for t in range(100):
        with open(os.path.join(album, "%02d - Song.mp3" % t), "wb") as f:
            f.write(b"x" * 1000)
PY
cp "$program" "$archive/Теггер.exe"

tagged() { find "$archive" -name '*.mp3' -size 1128c | wc -l; }

cd "$archive"
"$wine_run" "$wine_dir" ./Теггер.exe </dev/null >"$work/wine.log" 2>&1 &
wine_pid=$!

dialog=$(window "ID3 Editor 4 Zelivar Trombuxiya") || fail "no dialog"
press "$dialog" Return
for _ in $(seq $((appear_limit * 10))); do [ "$(tagged)" -gt 0 ] && break; sleep 0.1; done
[ "$(tagged)" -gt 0 ] || fail "the run tagged nothing"
press "$dialog" Escape
question=$(window "Теггер") || fail "no question after Esc"
if [ "$(tagged)" -eq "$tracks" ]; then
    echo "window_stop_e2e: the run had ended before Esc (a machine faster than this test allows for); nothing to stop"
    press "$question" Escape
    exit 0
fi
press "$question" Return
start=$(date +%s%N)
for _ in $(seq $((end_limit * 100))); do kill -0 "$wine_pid" 2>/dev/null || break; sleep 0.01; done
end=$(date +%s%N)
kill -0 "$wine_pid" 2>/dev/null && fail "the program did not end within $end_limit s of the stop"
status=0
wait "$wine_pid" || status=$?
wine_pid=''
[ "$status" -eq 0 ] || fail "the program ended with status $status"

done=$(tagged)
odd=$(find "$archive" -name '*.mp3' ! -size 1000c ! -size 1128c | head -3)
[ -z "$odd" ] || fail "tracks neither tagged nor untouched: $odd"
[ "$done" -lt "$tracks" ] || fail "every track was tagged: the run was not stopped"
echo "window_stop_e2e: stopped with $done of $tracks tracks tagged; the program ended with status 0 $(( (end - start) / 1000000 )) ms after Enter on the question"
