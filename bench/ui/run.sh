#!/bin/sh
# Our windows against bare WebKitGTK views of the same pages, under a private X server and
# session bus (release build):
#   exec → first painted page, and the personal center with offers (hyperfine, RUNS runs each);
#   click → DOM update (3 rounds of 100 clicks, alternating);
#   PSS of 3 windows: ours, bare related, bare unrelated; with and without acceleration;
#   CPU over 60 s with the page updated every second, ours and bare;
#   PSS after 1 and 20 open/close cycles of the log-in and personal-center pages, ours and bare.
# Usage: bench/ui/run.sh [RUNS] [IDLE_SECONDS]
set -eu
runs=${1:-20}
idle=${2:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
cmake --preset release >/dev/null
cmake --build --preset release --target tvl_ui_first_paint tvl_ui_window_bench
dir=$root/build/release/bench/ui
exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
    env GDK_BACKEND=x11 NO_AT_BRIDGE=1 sh -c '
set -eu
dir=$1 runs=$2 idle=$3
hyperfine --warmup 2 --runs "$runs" -N "$dir/tvl_ui_first_paint bare" "$dir/tvl_ui_first_paint ours"
hyperfine --warmup 2 --runs "$runs" -N "$dir/tvl_ui_first_paint bare person.html offers" \
    "$dir/tvl_ui_first_paint ours person.html offers"
for round in 1 2 3; do
    for side in bare ours; do
        printf "click %s round %s: " "$side" "$round"
        "$dir/tvl_ui_window_bench" click "$side" 100
    done
done
for accel in "" noaccel; do
    for side in ours related unrelated; do
        echo "== pss $side $accel"
        "$dir/tvl_ui_window_bench" pss "$side" $accel
    done
done
for page in login.html person.html; do
    for side in bare ours; do
        echo "== cycles $side $page"
        "$dir/tvl_ui_window_bench" cycles "$side" "$page" 20
    done
done
for accel in "" noaccel; do
    for side in bare ours; do
        echo "== idle $side $accel"
        "$dir/tvl_ui_window_bench" idle "$side" "$idle" $accel
    done
done
' sh "$dir" "$runs" "$idle" 2>&1 | grep -v -e "^dbus-daemon" -e "SpiRegistry"
