#!/usr/bin/env bash
# Installs what the tests need, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. The end-to-end tests start their
# own private X servers and clients; nothing here touches the user's display.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/lib/packages.sh
source scripts/lib/install-packages.sh
mapfile -t packages < <(package_list build run test)
install_packages "${packages[@]}"
bash scripts/check-packages.sh

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DTESSADEX_SANITIZE=ON -DTESSADEX_WERROR=ON >/dev/null
cmake --build build/test -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/test --output-on-failure -j"$(nproc)"
