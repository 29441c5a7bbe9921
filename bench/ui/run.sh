#!/bin/sh
# Exec → first painted page: ours against a bare WebKitGTK view of the same page, under a private
# X server and session bus. Usage: bench/ui/run.sh [RUNS] (release build).
set -eu
runs=${1:-20}
root=$(cd "$(dirname "$0")/../.." && pwd)
cmake --preset release >/dev/null
cmake --build --preset release --target tvl_ui_first_paint
bin=$root/build/release/bench/ui/tvl_ui_first_paint
exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
    env GDK_BACKEND=x11 hyperfine --warmup 2 --runs "$runs" -N \
    "$bin bare" "$bin ours"
