#!/usr/bin/env bash
# End to end under a private Xvfb (run inside xvfb-run and dbus-run-session): the simulator
# publishes 2.0 with a new client; a fixture installation in a temporary machine root runs a stub
# client; `TVLupd first` downloads, shows the prompt (saved as a screenshot), xdotool presses
# Return, TVLrpc stops the client, installs the new file and starts it again. Every wait is on
# an event line from a pipe; the time-outs only bound a hang.
# With "signed" the simulator signs its lists and the endpoints carry updatePublicKey, so both
# programs check the signatures.
# Usage: update_display_test.sh TAVRINSIM SEED TVLUPD TVLRPC STUB SCREENSHOT_DIR SCALE [signed]
set -euo pipefail
if [ -n "${TVL_UPD_TRACE:-}" ]; then exec 2>>"$TVL_UPD_TRACE"; set -x; fi
sim=$1 seed=$2 tvlupd=$3 tvlrpc=$4 stub=$5 shots=$6 scale=$7 mode=${8:-plain}
box=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    # The restarted client is ours too: its pid is in the record.
    if [ -f "$box/record" ]; then
        awk '{print $2}' "$box/record" | xargs -r kill 2>/dev/null || true
    fi
    rm -rf "$box"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

inst=$box/root/opt/tavrinnet
mkdir -p "$inst" "$box/data/tavrinnet" "$box/home" "$box/run" "$shots"
chmod 700 "$box/run"
cp "$tvlupd" "$tvlrpc" "$inst/"
cp "$stub" "$inst/tavrinnet"
printf '[vision]\r\nvision=1.0\r\nDefaultver=1.3.0210.0\r\nmustver=1.0.0.0\r\n' > "$inst/UpConfig.ini"

# The simulator: "ready FILE" on its stdout (kept open on fd 4 while it runs).
mkfifo "$box/sim.out"
sign=()
[ "$mode" = signed ] && sign=(--update-key "$box/update.pem")
"$sim" --endpoints-out "$box/endpoints.ini" --seed "$seed" "${sign[@]}" > "$box/sim.out" &
pids+=("$!")
exec 4< "$box/sim.out"
read -r -t 30 word _ <&4 || fail "the simulator did not start"
[ "$word" = ready ] || fail "simulator said $word"
admin=$(sed -n 's/^adminUrl=//p' "$box/endpoints.ini")
if [ "$mode" = signed ]; then
    grep -q '^updatePublicKey=' "$box/endpoints.ini" || fail "no updatePublicKey"
fi

cp "$stub" "$box/newclient"
printf 'tvl-version-2' >> "$box/newclient"
cat > "$box/release.json" <<JSON
{"channel": "1.0", "defaultver": "2.0.0.0", "mustver": "1.0.0.0",
 "notes": "全新的连接界面@修复了断线后无法重连的问题@启动更快，占用内存更少",
 "files": [{"key": "tavrinnet", "set": "default", "base64": "$(base64 -w0 "$box/newclient")"}]}
JSON
curl -sf -X POST --data-binary @"$box/release.json" "$admin/admin/update/publish" >/dev/null \
    || fail "publish refused"

export APPDATA=$box/data HOME=$box/home XDG_RUNTIME_DIR=$box/run \
    XDG_CONFIG_HOME=$box/home/.config XDG_DATA_HOME=$box/home/.local/share \
    TAVRINNET_ENDPOINTS=$box/endpoints.ini TVL_STUB_RECORD=$box/record \
    TVL_STUB_FIFO=$box/stub.fifo GDK_BACKEND=x11 GDK_SCALE=$scale
unset SUDO_UID PKEXEC_UID
mkfifo "$box/stub.fifo"

# The installed client runs.
(cd "$inst" && exec ./tavrinnet) &
pids+=("$!")
read -r -t 10 line < "$box/stub.fifo" || fail "the stub client did not start"
[ "$line" = "started old" ] || fail "first start: $line"

shot=$shots/update-prompt-x$scale.png
rm -f "$shot"
coproc UPD { TVLUPD_SCREENSHOT=$shot exec "$inst/TVLupd" first; }
upd_pid=$UPD_PID
pids+=("$upd_pid")
exec 5<&"${UPD[0]}"  # bash drops UPD once TVLupd ends
read -r -t 60 word file <&5 || fail "TVLupd showed no prompt: $(cat "$box/data/tavrinnet/updateLog.txt" 2>/dev/null)"
[ "$word" = prompt-shown ] && [ -s "$file" ] || fail "no screenshot ($word)"
python3 - "$file" "$scale" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
w, h = struct.unpack(">II", data[16:24])
s = int(sys.argv[2])
assert (w, h) == (493 * s, 387 * s), (w, h)
print("prompt", w, h)
PY

# Enter accepts: the pointer over the prompt gives it the keyboard (no window manager here).
wid=$(xdotool search --name '自动升级' | head -n 1)
[ -n "$wid" ] || fail "no prompt window"
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2 + 40))
xdotool windowfocus "$wid"
xdotool key Return
# TVLupd ends right after starting TVLrpc, which keeps none of its descriptors: its stdout
# closes.
status=0
read -r -t 60 rest <&5 || status=$?
[ "$status" -eq 1 ] || fail "TVLupd did not end after Return (status $status, '$rest')"
wait "$upd_pid" || fail "TVLupd failed"

# TVLrpc stops the old client and starts the new one.
read -r -t 60 line < "$box/stub.fifo" || fail "the client was not restarted: $(cat "$box/data/tavrinnet/updateLog.txt")"
[ "$line" = "started new" ] || fail "restart: $line"
cmp -s "$box/newclient" "$inst/tavrinnet" || fail "the new client is not installed"
grep -q '^Defaultver=2.0.0.0' "$inst/UpConfig.ini" || fail "UpConfig.ini: $(cat "$inst/UpConfig.ini")"
[ ! -e "$box/data/tavrinnet/updateTemp/default" ] || fail "the staging folder is left"
[ ! -e "$inst/UpdateBackUp" ] || fail "the backup folder is left"
[ "$(wc -l < "$box/record")" -eq 2 ] || fail "starts: $(cat "$box/record")"
echo "PASS at scale $scale ($mode)"
