#!/usr/bin/env bash
# Exec → first painted main window of the program itself: `tavrinnet` (release) with
# TAVRINNET_BENCH_FIRST_PAINT=1 (it closes itself once its page finished loading and a frame
# followed) against the bare WebKitGTK view of the same page (tvl_ui_first_paint bare), in a
# sandbox whose service hosts refuse at once, under a private Xvfb and session bus. Rounds
# alternate the two sides; medians per round and over all runs.
# Usage: bench/ui/program_first_paint.sh [ROUNDS] [RUNS_PER_ROUND]
set -euo pipefail
rounds=${1:-3}
runs=${2:-10}
root=$(cd "$(dirname "$0")/../.." && pwd)
cmake --preset release >/dev/null
cmake --build --preset release -j 8 --target tavrinnet tvl_ui_first_paint >/dev/null
bin=$root/build/release
sandbox=$(mktemp -d "${TMPDIR:-/tmp}/tavrinnet-paint.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
for d in home config data runtime program; do mkdir -p "$sandbox/$d"; done
chmod 700 "$sandbox/runtime"
cp "$bin/tavrinnet.hsf" "$sandbox/program/"
cat >"$sandbox/endpoints.ini" <<EOS
[endpoints]
accountHost=127.0.0.1:1
networkHost=127.0.0.1:1
billingHost=127.0.0.1:1
analyticsHost=127.0.0.1:1
configHost=127.0.0.1:1
probeUrl=http://127.0.0.1:1/
wlanBackend=sim:$sandbox/no-radio.json
EOS
export HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/config" XDG_DATA_HOME="$sandbox/data"
export XDG_RUNTIME_DIR="$sandbox/runtime" TAVRINNET_PROGRAM_DIR="$sandbox/program"
export TAVRINNET_ENDPOINTS="$sandbox/endpoints.ini" TAVRINNET_TRAY=none
export TAVRINNET_BENCH_FIRST_PAINT=1
xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- env GDK_BACKEND=x11 NO_AT_BRIDGE=1 \
    bash -c '
set -eu
bin=$1 rounds=$2 runs=$3 out=$4
for r in $(seq 1 "$rounds"); do
    hyperfine --warmup 1 --runs "$runs" -N --export-json "$out/bare-$r.json" \
        "$bin/bench/ui/tvl_ui_first_paint bare" >/dev/null
    hyperfine --warmup 1 --runs "$runs" -N --export-json "$out/ours-$r.json" \
        "$bin/tavrinnet" >/dev/null
done' bash "$bin" "$rounds" "$runs" "$sandbox" 2>/dev/null
python3 - "$sandbox" "$rounds" <<'EOS'
import json, statistics, sys
d, rounds = sys.argv[1], int(sys.argv[2])
times = {"bare": [], "ours": []}
for r in range(1, rounds + 1):
    row = []
    for side in ("bare", "ours"):
        t = json.load(open(f"{d}/{side}-{r}.json"))["results"][0]["times"]
        times[side] += t
        row.append(f"{side} {statistics.median(t) * 1000:.1f} ms")
    print(f"round {r}: " + ", ".join(row))
b, o = statistics.median(times["bare"]), statistics.median(times["ours"])
print(f"all runs: bare {b * 1000:.1f} ms, tavrinnet {o * 1000:.1f} ms, ratio {o / b:.2f}")
EOS
