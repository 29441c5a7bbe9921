#!/usr/bin/env bash
# Shows the UnInstall window under a private Xvfb in a sandbox (nothing is installed there, so
# the guard's warning shows), saves it once drawn and checks the picture's size (744 x 552 times
# the display scale).
# usage: window_screenshot.sh UNINSTALL OUT.png [SCALE]
set -euo pipefail
uninstall=$1
out=$2
scale=${3:-1}
box=$(mktemp -d)
trap 'rm -rf "$box"' EXIT
mkdir -p "$box/machine" "$box/home" "$(dirname "$out")"
rm -f "$out"
env -u SUDO_UID -u PKEXEC_UID TAVRINNET_MACHINE_ROOT="$box/machine" HOME="$box/home" \
  XDG_CONFIG_HOME="$box/home/.config" XDG_DATA_HOME="$box/home/.local/share" \
  APPDATA="$box/home/appdata" XDG_DESKTOP_DIR="$box/home/Desktop" GDK_SCALE="$scale" \
  xvfb-run -a -s "-screen 0 1920x1200x24" dbus-run-session -- "$uninstall" --screenshot "$out"
python3 - "$out" "$scale" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
scale = int(sys.argv[2])
w, h = struct.unpack(">II", data[16:24])
assert (w, h) == (744 * scale, 552 * scale), (w, h)

def pixel(x, y):
    """The RGB of one pixel of the (8-bit RGB or RGBA) PNG."""
    pos, idat = 8, b""
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IHDR":
            channels = {2: 3, 6: 4}[data[pos + 17]]
        elif kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + n]
        pos += 12 + n
    raw, stride = zlib.decompress(idat), w * channels
    prev = bytearray(stride)
    for row in range(y + 1):
        f, line = raw[row * (stride + 1)], bytearray(raw[row * (stride + 1) + 1:(row + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            p = a + b - c
            pred = [0, a, b, (a + b) // 2,
                    a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else b if abs(p - b) <= abs(p - c) else c][f]
            line[i] = (line[i] + pred) & 255
        prev = line
    return tuple(prev[x * channels:x * channels + 3])

# The corner of the cancel button's rounded picture shows the band it sits on, not a light square.
corner = pixel(566 * scale, 482 * scale)
assert all(abs(v - e) <= 8 for v, e in zip(corner, (0x10, 0x2A, 0x4C))), corner
print("window", w, h)
PY
