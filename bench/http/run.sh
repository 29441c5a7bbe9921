#!/usr/bin/env bash
# Builds the release benchmark and prints ours/curl ratios for sequential loopback GETs
# against a private nginx. Usage: bench/http/run.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build --preset release --target tvl_http_bench >/dev/null
exec build/release/bench/http/tvl_http_bench "$@"
