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

# One try: an X server of its own, the accessibility bus, the program and the checks.
attempt() {
  rm -rf "$work/try" && mkdir "$work/try"
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/try/display" 2>"$work/try/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/try/display" ] && break; sleep 0.1; done
  [ -s "$work/try/display" ] || { echo "atspi_test: Xvfb did not start" >&2; cat "$work/try/xvfb.log" >&2; return 1; }
  DISPLAY=:$(cat "$work/try/display")
  [ -S "/tmp/.X11-unix/X${DISPLAY#:}" ] && kill -0 "$xvfb" || { echo "atspi_test: Xvfb went away" >&2; cat "$work/try/xvfb.log" >&2; return 1; }
  export DISPLAY
  unset WAYLAND_DISPLAY
  XDG_RUNTIME_DIR=$work/try/runtime
  export XDG_RUNTIME_DIR
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  mkdir "$work/try/archive"
  status=0
  timeout 120 dbus-run-session -- "$python" "$here/atspi_test.py" "$program" "$work/try/archive" || status=$?
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=
  return $status
}

status=0
attempt || status=$?
if [ "$status" -eq 75 ]; then
  echo "atspi_test: the program could not start on its X server; once more with a new one"
  status=0
  attempt || status=$?
fi
[ "$status" -eq 75 ] && status=1
exit $status
