#!/usr/bin/env bash
# Idle CPU of the desktop client on line: tavrinnet (release) against the simulator in a sandbox,
# under a private Xvfb and session bus, with a steady radio; after it is on line, the CPU time of
# the client and its WebKit processes over SECONDS (default 60) as a share of one core.
# Usage: bench/ui/idle_cpu.sh [SECONDS]
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
cmake --preset release >/dev/null
cmake --build --preset release -j 8 --target tavrinnet tavrinctl tavrinsim >/dev/null
bin=$root/build/release
sandbox=$(mktemp -d "${TMPDIR:-/tmp}/tavrinnet-idle.XXXXXX")
sim_pid=""
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$sandbox"' EXIT
for d in home config data runtime documents desktop appdata machine program sim; do
    mkdir -p "$sandbox/$d"
done
chmod 700 "$sandbox/runtime"
export HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/config" XDG_DATA_HOME="$sandbox/data"
export XDG_RUNTIME_DIR="$sandbox/runtime" XDG_DOCUMENTS_DIR="$sandbox/documents"
export XDG_DESKTOP_DIR="$sandbox/desktop" APPDATA="$sandbox/appdata"
export TAVRINNET_MACHINE_ROOT="$sandbox/machine" TAVRINNET_PROGRAM_DIR="$sandbox/program"
export TAVRINNET_ENDPOINTS="$sandbox/sim/endpoints.ini"
cp "$bin/tavrinnet.hsf" "$sandbox/program/"
"$bin/tools/simulator/tavrinsim" --endpoints-out "$TAVRINNET_ENDPOINTS" \
    --seed "$root/tools/simulator/seed.json" --config-port 0 >"$sandbox/sim/log" 2>&1 &
sim_pid=$!
for _ in $(seq 1 300); do grep -q '^ready ' "$sandbox/sim/log" && break; sleep 0.1; done
echo test1234 | "$bin/client/cli/tavrinctl" login 13800138000 - >/dev/null
"$bin/client/cli/tavrinctl" connect 0 >/dev/null

cat >"$sandbox/measure.sh" <<EOS
#!/usr/bin/env bash
set -eu
export GDK_BACKEND=x11 TAVRINNET_LOG_FILE="$sandbox/client.log"
"$bin/tavrinnet" &
pid=\$!
# On line: the stop button's result reaches the log through the services call.
for _ in \$(seq 1 300); do
    grep -q 'service request 21' "$sandbox/client.log" 2>/dev/null && break
    sleep 0.1
done
sleep 5  # the first paints and the first monitor poll are not idle
ticks() {
    local total=0
    for p in \$pid \$(pgrep -P \$pid); do
        if [ -r /proc/\$p/stat ]; then
            set -- \$(sed 's/^.*) //' /proc/\$p/stat)
            total=\$((total + \${12} + \${13}))
        fi
    done
    echo \$total
}
t0=\$(ticks)
sleep $seconds
t1=\$(ticks)
hz=\$(getconf CLK_TCK)
echo "processes: \$pid \$(pgrep -P \$pid | tr '\n' ' ')"
awk -v d=\$((t1 - t0)) -v hz=\$hz -v s=$seconds \
    'BEGIN { printf "CPU over %d s: %.2f s = %.3f %% of one core\n", s, d / hz, 100 * d / hz / s }'
kill -TERM \$pid
wait \$pid
EOS
chmod +x "$sandbox/measure.sh"
xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$sandbox/measure.sh" 2>/dev/null
