#!/usr/bin/env bash
# Installs what the tests need, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. The end-to-end tests start their
# own private X servers and clients; nothing here touches the user's display.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
          qt6-base-dev qt6-qpa-plugins libgl-dev libxkbcommon-dev fonts-dejavu-core
          libxcb1-dev libxcb-randr0-dev libxcb-res0-dev libxcb-keysyms1-dev libxcb-xtest0-dev
          python3 x11-utils x11-xserver-utils x11-apps xvfb openbox trayer xterm xdotool
          picom xcompmgr imagemagick)
source scripts/lib/install-packages.sh
install_packages "${packages[@]}"

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DTESSADEX_SANITIZE=ON >/dev/null
cmake --build build/test -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/test --output-on-failure -j"$(nproc)"
