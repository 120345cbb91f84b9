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
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "atspi_test: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
DISPLAY=:$(cat "$work/display")
[ -S "/tmp/.X11-unix/X${DISPLAY#:}" ] && kill -0 "$xvfb" || { echo "atspi_test: Xvfb went away" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY
unset WAYLAND_DISPLAY
XDG_RUNTIME_DIR=$work/runtime
export XDG_RUNTIME_DIR
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$work/archive"
timeout 120 dbus-run-session -- "$python" "$here/atspi_test.py" "$program" "$work/archive"
