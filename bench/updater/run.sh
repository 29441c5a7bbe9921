#!/usr/bin/env bash
# Builds the release benchmark and prints ours/peer ratios: MD5 of 300 files (200 MB) against
# md5sum, and a 50 MB DownloadFile against curl -o from a private nginx, with peak RSS.
# Usage: bench/updater/run.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build --preset release --target tvl_updater_bench >/dev/null
exec build/release/bench/updater/tvl_updater_bench "$@"
