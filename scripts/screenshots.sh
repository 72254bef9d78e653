#!/usr/bin/env bash
# Takes a picture of each tab of the settings window and writes it to
# docs/settings-<tab>.png: builds the program (build/bin/tessadex, as scripts/run.sh
# does) and runs tests/integration/settings_screenshots.py, which opens the window
# from the tray on a private virtual desktop and photographs every page.
#
# Usage: scripts/screenshots.sh [BINARY]   (default: build it into build/)
set -euo pipefail
cd "$(dirname "$0")/.."

if (($# > 0)); then
  binary=$(readlink -f "$1")
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTESSADEX_BENCHMARKS=OFF >/dev/null
  cmake --build build -j"$(nproc)" --target tessadex
  binary=$PWD/build/bin/tessadex
fi

docs=$PWD/docs
mkdir -p "$docs"
cd tests/integration
TESSADEX_BINARY=$binary TESSADEX_SCREENSHOTS=$docs PYTHONDONTWRITEBYTECODE=1 \
  python3 -m unittest -v settings_screenshots
