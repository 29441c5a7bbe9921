#!/usr/bin/env bash
# Display test of the controls gallery (run under xvfb-run and dbus-run-session): xdotool hovers
# over the live button, then presses and releases it; after each step the gallery reads its window
# back from the X server and reports the colour under the button, which must be the hover face,
# then the pressed face. Screenshots land in the given folder.
# Usage: gallery_display_test.sh GALLERY SCREENSHOT_DIR SCALE
set -euo pipefail
gallery=$1
shots=$2
scale=$3
mkdir -p "$shots"

coproc GALLERY { GDK_BACKEND=x11 GDK_SCALE=$scale exec "$gallery" --report "$shots" --suffix "@${scale}x"; }
gallery_pid=$GALLERY_PID
trap 'kill "$gallery_pid" 2>/dev/null || true' EXIT

# Each line is an event from the gallery; the time-out only bounds a hang.
next() {
    local line
    if ! read -r -t 60 line <&"${GALLERY[0]}"; then
        echo "FAIL: the gallery reported nothing (expected $1)" >&2
        exit 1
    fi
    echo "gallery: $line" >&2
    printf '%s\n' "$line"
}

expect() {
    local got
    got=$(next "$1")
    if [ "$got" != "$1" ]; then
        echo "FAIL: expected '$1', got '$got'" >&2
        exit 1
    fi
}

read -r word x y w h s <<<"$(next ready)"
[ "$word" = ready ] || { echo "FAIL: no ready line" >&2; exit 1; }
if [ "$w" -ne $((680 * scale)) ] || [ "$h" -ne $((470 * scale)) ] || [ "$s" -ne "$scale" ]; then
    echo "FAIL: window is ${w}x${h} at scale $s, expected $((680 * scale))x$((470 * scale))" >&2
    exit 1
fi

xdotool mousemove "$x" "$y"
expect "hover 4a98e8"
xdotool mousedown 1
expect "pressed 1b5fa8"
xdotool mouseup 1
expect "clicked"  # the click closes the gallery
wait "$gallery_pid"
for state in normal hover pressed; do
    [ -s "$shots/gallery-$state@${scale}x.png" ] || { echo "FAIL: no $state screenshot" >&2; exit 1; }
done
echo "PASS at scale $scale"
