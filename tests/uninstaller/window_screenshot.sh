#!/usr/bin/env bash
# Shows the UnInstall window under a private Xvfb in a sandbox (nothing is installed there, so
# the guard's warning shows), saves it once drawn and checks the picture's size.
# usage: window_screenshot.sh UNINSTALL OUT.png
set -euo pipefail
uninstall=$1
out=$2
box=$(mktemp -d)
trap 'rm -rf "$box"' EXIT
mkdir -p "$box/machine" "$box/home" "$(dirname "$out")"
rm -f "$out"
env -u SUDO_UID -u PKEXEC_UID TAVRINNET_MACHINE_ROOT="$box/machine" HOME="$box/home" \
  XDG_CONFIG_HOME="$box/home/.config" XDG_DATA_HOME="$box/home/.local/share" \
  APPDATA="$box/home/appdata" XDG_DESKTOP_DIR="$box/home/Desktop" \
  xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- "$uninstall" --screenshot "$out"
python3 - "$out" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
w, h = struct.unpack(">II", data[16:24])
assert (w, h) == (744, 552), (w, h)
print("window", w, h)
PY
