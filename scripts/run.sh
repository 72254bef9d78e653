#!/usr/bin/env bash
# Installs what Tessadex needs, builds it (build/bin/tessadex) and runs it: on the
# current X display when there is one; otherwise on a private virtual desktop with
# a short scripted demonstration (scripts/private-desktop.sh; --no-demo skips the
# demonstration), which ends, with every process it started, when Tessadex ends or
# the script is interrupted. Other arguments go to Tessadex.
set -euo pipefail
cd "$(dirname "$0")/.."

demo=()
arguments=()
for argument in "$@"; do
  if [[ $argument == --no-demo ]]; then demo=(--no-demo); else arguments+=("$argument"); fi
done

source scripts/lib/packages.sh
source scripts/lib/install-packages.sh
mapfile -t packages < <(package_list build run)
install_packages "${packages[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTESSADEX_BENCHMARKS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target tessadex

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
  exec build/bin/tessadex "${arguments[@]}"
fi
exec bash scripts/private-desktop.sh "${demo[@]}" build/bin/tessadex "${arguments[@]}"
