# What the window's end-to-end scripts share, sourced by them after they set wine_run, wine_dir
# and program: a work folder, an X server (the wine server's, or one of our own), a program run
# under Wine, and finding and keying its windows.
work=$(mktemp -d)
xvfb_pid='' wine_pid=''
# Seconds for a window to show or go (generous: Wine on a slow machine under load), and from the
# last key to the end of the process.
appear_limit=120 end_limit=10
cleanup() {
    if [ -n "$wine_pid" ]; then kill "$wine_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "$(basename "$0" .sh): $*" >&2
    [ -s "$work/wine.log" ] && sed 's/^/  wine: /' "$work/wine.log" >&2
    exit 1
}

# The X server of a wine server already started for the prefix (wine-run --start), whose
# desktop lives there; else one of our own, on the first free display, which does not reset when
# a passing client (each xdotool) closes and so drops none connecting meanwhile.
if [ -s "$wine_dir/display" ]; then
    export DISPLAY=":$(cat "$wine_dir/display")"
else
    Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -noreset 5>"$work/display" </dev/null \
        >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq $((appear_limit * 10))); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(cat "$work/display")"
fi

# Waits for the visible window with exactly this name and gives its id.
window() {
    local id
    for _ in $(seq $((appear_limit * 5))); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}
# No window manager: each window is focused before its key.
press() {
    xdotool windowfocus --sync "$1" && xdotool key "$2"
}
