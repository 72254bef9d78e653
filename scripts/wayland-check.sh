#!/usr/bin/env bash
# Proves Tessadex on KDE Plasma 6's Wayland session: makes a fresh Debian 13 root
# (mmdebstrap, variant apt) from the Debian mirrors this machine's apt uses,
# installs there the package list (scripts/packages.txt: [build], [run] and [test],
# the same names as on Debian 12), copies a clean clone of the current commit into
# it, builds the program and the Qt test client (a plain Debug build) and runs the
# KWin Wayland end-to-end tests (tests/integration/test_kwin_wayland.py) on the
# root's headless KWin 6. It says the KWin and Qt versions it tested and how long
# each step took. It needs root, mmdebstrap and the network that apt uses here; the
# root is removed at the end unless it is kept.
#
# Usage: scripts/wayland-check.sh [--keep | --root FOLDER]   (as root, from a clone
#   whose commit is to be checked)
#   --keep           keep the root (its folder is printed at the end)
#   --root FOLDER    use a root kept before instead of making one (and keep it):
#                    the clone and the build are made again, packages missing
#                    there are installed
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh
source scripts/lib/install-packages.sh
source scripts/lib/debian-root.sh

kept=""
case ${1:-} in
  --keep) root_keep=1 ;;
  --root) kept=${2:?--root needs the folder of a kept root}; root_keep=1 ;;
  "") ;;
  *) echo "usage: scripts/wayland-check.sh [--keep | --root FOLDER]" >&2; exit 2 ;;
esac

mapfile -t packages < <(package_list fresh-check)
install_packages "${packages[@]}"

if [[ -n $kept ]]; then
  root_use "$kept"
else
  step "making a minimal Debian 13 root" root_make trixie
fi
step "copying a clean clone of $(git rev-parse --short HEAD)" root_clone
root_mount

step "installing the package list" inside "
  source scripts/lib/packages.sh && source scripts/lib/install-packages.sh &&
  mapfile -t packages < <(package_list build run test) && install_packages \"\${packages[@]}\""
inside "dpkg-query -W -f='wayland-check: KWin \${Version}, ' kwin-wayland && dpkg-query -W -f='Qt \${Version}\n' qt6-base-dev"

step "building the program and the test clients" inside "
  cmake -S . -B build/check -DCMAKE_BUILD_TYPE=Debug -DTESSADEX_WERROR=ON >/dev/null &&
  cmake --build build/check -j\$(nproc) --target tessadex qt_window kwin_fake_input kwin_outputs >/dev/null"

# Run as its own module, not through ctest, where its exit status 77 (no KWin) would
# count as a skipped test rather than a failure.
step "the KWin Wayland end-to-end tests" inside "
  cd tests/integration && PYTHONDONTWRITEBYTECODE=1 TESSADEX_BINARY=/root/tessadex/build/check/bin/tessadex \\
    TESSADEX_QT_WINDOW=/root/tessadex/build/check/tests/integration/qt_window \\
    TESSADEX_KWIN_FAKE_INPUT=/root/tessadex/build/check/tests/integration/kwin_fake_input \\
    TESSADEX_KWIN_OUTPUTS=/root/tessadex/build/check/tests/integration/kwin_outputs \\
    python3 -m unittest -v test_kwin_wayland"
echo "wayland-check: Tessadex's KWin Wayland end-to-end tests pass on a fresh Debian 13 root"
