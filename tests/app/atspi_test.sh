#!/bin/sh
# The real program under an X server, driven through the accessibility bus as a screen reader
# would. Skips (77) where a piece is missing; scripts/install-deps installs them all.
set -eu
program=$(readlink -f "$1")
here=$(dirname "$0")
python=/usr/bin/python3
for tool in Xvfb dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "atspi_test: skipped: $tool is missing"; exit 77; }
done
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "atspi_test: skipped: at-spi2-core is missing"; exit 77; }
"$python" -c 'import pyatspi' 2>/dev/null || { echo "atspi_test: skipped: python3-pyatspi is missing"; exit 77; }

work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# An X server of its own, on a display it chooses itself. It must not reset when its last client
# goes: the accessibility library opens a connection of its own for a moment, to look for the
# bus's address, and a server that resets as that one closes drops a program connecting meanwhile.
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -noreset 5>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 1200); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "atspi_test: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
DISPLAY=:$(cat "$work/display")
export DISPLAY
unset WAYLAND_DISPLAY
XDG_RUNTIME_DIR=$work/runtime
export XDG_RUNTIME_DIR
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$work/archive"
timeout 300 dbus-run-session -- "$python" "$here/atspi_test.py" "$program" "$work/archive"
