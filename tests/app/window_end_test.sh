#!/usr/bin/env bash
# The real program on a real desktop, used as a person would: started in an archive folder with
# one track, Enter, Esc on the completion box, Esc on the dialog. The track must be tagged, and
# the process must then end, with status 0, within a few seconds: right after a run, on a busy
# machine too. Keys are real key presses (XTEST) on a private X server: openbox manages the
# window there, or weston runs on it (its X11 back end) with the program as its native Wayland
# client.
#   window_end_test.sh openbox|weston PROGRAM
# Skips (77) where a piece is missing; scripts/install-deps installs them all.
set -euo pipefail
desktop=$1
program=$(readlink -f "$2")

# Seconds for a window or the keyboard's focus to arrive (generous: a slow machine under load),
# and from the last Esc to the end of the process.
appear_limit=120
end_limit=10
dialog_title="ID3 Editor 4 Zelivar Trombuxiya"
box_title=$(basename "$program")

skip() {
  echo "window_end_test ($desktop): skipped: $*"
  exit 77
}
for tool in Xvfb xdotool; do command -v "$tool" >/dev/null || skip "$tool is missing"; done
case $desktop in
  openbox) command -v openbox >/dev/null || skip "openbox is missing" ;;
  weston)
    command -v weston >/dev/null || skip "weston is missing"
    [ -n "$(find /usr/lib -name x11-backend.so -path '*weston*' 2>/dev/null | head -1)" ] ||
      skip "weston's X11 back end is missing"
    wayland_plugin=$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland-generic.so' 2>/dev/null | head -1)
    [ -n "$wayland_plugin" ] || skip "Qt's Wayland platform is missing (qt6-wayland)"
    ;;
  *)
    echo "usage: window_end_test.sh openbox|weston PROGRAM" >&2
    exit 2
    ;;
esac

work=$(mktemp -d)
pids=()
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A failure says what was expected, and shows what the program and the desktop said.
fail() {
  echo "window_end_test ($desktop): $*" >&2
  # Under weston the program's standard error carries the protocol too; its other lines count.
  [ -s "$work/protocol.log" ] && grep -v '^\[ *[0-9.]*\] ' "$work/protocol.log" >>"$work/program.log"
  for log in program desktop; do
    [ -s "$work/$log.log" ] && { echo "--- $log output (last lines):" >&2; tail -n 40 "$work/$log.log" >&2; }
  done
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null && command -v gdb >/dev/null; then
    echo "--- where the program's threads are:" >&2
    gdb -p "$program_pid" -batch -ex 'thread apply all bt 12' 2>/dev/null | grep -E '^(Thread|#)' >&2 || true
  fi
  exit 1
}

# Waits until the command succeeds, for at most the given number of seconds.
wait_until() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# A private X server, on a display it chooses itself. No reset when a passing client (each
# xdotool) closes: a client connecting meanwhile would be dropped.
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -noreset 5>"$work/display" 2>"$work/xvfb.log" </dev/null &
pids+=($!)
wait_until "$appear_limit" test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

archive="$work/archive"
track="$archive/Альбом/03 - Песня.mp3"
mkdir -p "$archive/Альбом"
head -c 1000 /dev/zero | tr '\0' x >"$track"

case $desktop in
  openbox)
    openbox --sm-disable >"$work/desktop.log" 2>&1 </dev/null &
    pids+=($!)
    # The window manager is there once it names the current desktop.
    wait_until "$appear_limit" xdotool get_desktop >/dev/null 2>&1 || fail "openbox did not start"
    (cd "$archive" && exec env QT_QPA_PLATFORM=xcb "$program") >"$work/program.log" 2>&1 </dev/null &
    program_pid=$!
    ;;
  weston)
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    socket="zt-end-$$"
    weston --backend=x11-backend.so --use-pixman --socket="$socket" --width=1024 --height=768 \
      --idle-time=0 >"$work/desktop.log" 2>&1 </dev/null &
    pids+=($!)
    wait_until "$appear_limit" test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not start"
    # weston's output is a window on the X server, which has no window manager: the keys go
    # where the X focus is, and weston hands them to the surface it has focused.
    output=
    find_output() { output=$(xdotool search --onlyvisible --class '^Weston Compositor$' 2>/dev/null | head -1); [ -n "$output" ]; }
    wait_until "$appear_limit" find_output || fail "weston's output window did not show"
    xdotool windowfocus --sync "$output"
    # The client's side of the protocol tells which surface has the keyboard.
    (cd "$archive" && exec env -u DISPLAY WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
      WAYLAND_DEBUG=client "$program") >"$work/program.log" 2>"$work/protocol.log" </dev/null &
    program_pid=$!
    ;;
esac

# The caption of the window that has the keyboard.
focused() {
  case $desktop in
    openbox) xdotool getactivewindow getwindowname 2>/dev/null ;;
    weston)
      # Each toplevel's title, by its surface, and the surface of the last keyboard entry.
      awk '
        /-> xdg_wm_base@[0-9]+\.get_xdg_surface\(/ { match($0, /xdg_surface@[0-9]+/); x = substr($0, RSTART, RLENGTH)
          match($0, /wl_surface@[0-9]+\)/); surface[x] = substr($0, RSTART, RLENGTH - 1) }
        /-> xdg_surface@[0-9]+\.get_toplevel\(/ { match($0, /xdg_surface@[0-9]+/); x = substr($0, RSTART, RLENGTH)
          match($0, /xdg_toplevel@[0-9]+/); toplevel[substr($0, RSTART, RLENGTH)] = surface[x] }
        /-> xdg_toplevel@[0-9]+\.set_title\(/ { match($0, /xdg_toplevel@[0-9]+/); t = substr($0, RSTART, RLENGTH)
          match($0, /"[^"]*"/); title[toplevel[t]] = substr($0, RSTART + 1, RLENGTH - 2) }
        / wl_keyboard@[0-9]+\.enter\(/ { match($0, /wl_surface@[0-9]+/); last = title[substr($0, RSTART, RLENGTH)] }
        END { print last }' "$work/protocol.log" 2>/dev/null
      ;;
  esac
}
has_focus() { [ "$(focused)" = "$1" ]; }
running() { kill -0 "$program_pid" 2>/dev/null; }
ended() { ! running; }
tagged() { [ "$(stat -c %s "$track")" -eq 1128 ]; }

# Under openbox the window is activated as a user's click would: a window manager that has just
# started may leave a window it adopted unfocused. Under weston the compositor activates each new
# window and, when the box goes, the dialog again.
window_id() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
shown() { [ -n "$(window_id "$1")" ]; }
gone() { ! shown "$1"; }
activate() {
  [ "$desktop" = openbox ] || return 0
  wait_until "$appear_limit" shown "$1" || fail "no window «$1» showed ($2)"
  timeout "$appear_limit" xdotool windowactivate --sync "$(window_id "$1")" ||
    fail "openbox did not activate «$1» ($2)"
}

activate "$dialog_title" "the dialog"
wait_until "$appear_limit" has_focus "$dialog_title" ||
  fail "the dialog did not take the keyboard (focus: «$(focused)»)"
xdotool key Return
activate "$box_title" "the completion box after Enter"
wait_until "$appear_limit" has_focus "$box_title" ||
  fail "no completion box took the keyboard after Enter (focus: «$(focused)»)"
tagged || fail "the box is open, the track has not grown by one block"
xdotool key Escape
if [ "$desktop" = openbox ]; then
  wait_until "$appear_limit" gone "$box_title" || fail "Esc did not close the completion box"
fi
activate "$dialog_title" "the dialog after the box"
wait_until "$appear_limit" has_focus "$dialog_title" ||
  fail "the dialog did not take the keyboard back from the box (focus: «$(focused)»)"
running || fail "the program ended with the box"
xdotool key Escape
started=$(date +%s%N)
wait_until "$end_limit" ended || fail "the program did not end within $end_limit s of Esc on the dialog"
took=$((($(date +%s%N) - started) / 1000000))
status=0
wait "$program_pid" || status=$?
program_pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
tagged || fail "the track does not carry its one block"
echo "window_end_test ($desktop): tagged, the box closed, and the program ended ${took} ms after Esc, status 0"
