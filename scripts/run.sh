#!/usr/bin/env bash
# Installs what Tessadex needs, builds it (build/tessadex) and runs it: on the
# current X display when there is one; otherwise on a private virtual desktop
# (Xvfb, openbox, a tray and two xterms) that ends, with every process this script
# started, when Tessadex ends or the script is interrupted.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config nlohmann-json3-dev
          qt6-base-dev qt6-qpa-plugins libgl-dev libxkbcommon-dev fonts-dejavu-core
          libxcb1-dev libxcb-randr0-dev libxcb-res0-dev libxcb-keysyms1-dev
          x11-utils x11-xserver-utils xvfb openbox trayer xterm xdotool xdg-utils)
source scripts/lib/install-packages.sh
install_packages "${packages[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTESSADEX_BENCHMARKS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target tessadex

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
  exec build/tessadex "$@"
fi

# No usable X display: a private desktop, two monitors side by side (the left one
# ultrawide, so the default layout applies), with a dock at the bottom.
folder=$(mktemp -d -t tessadex-desktop-XXXXXX)
started=()
cleanup() {
  local pid
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    pid=${started[i]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$folder"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for() { # what, command…: retries the command for up to 20 seconds
  local what=$1
  shift
  for _ in $(seq 200); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "run.sh: gave up waiting for $what" >&2
  exit 1
}

Xvfb -displayfd 3 -screen 0 5760x1080x24 +extension RANDR -nolisten tcp -noreset \
  3>"$folder/display" >"$folder/xvfb.log" 2>&1 &
started+=($!)
wait_for "the X server" test -s "$folder/display"
export DISPLAY=":$(head -n1 "$folder/display")"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

openbox >"$folder/openbox.log" 2>&1 &
started+=($!)
wait_for "the window manager" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
xrandr --setmonitor LEFT 3840/1016x1080/286+0+0 screen >/dev/null
xrandr --setmonitor RIGHT 1920/508x1080/286+3840+0 none >/dev/null
trayer --edge bottom --SetDockType true --SetPartialStrut true --widthtype request --height 24 \
  --monitor primary >"$folder/trayer.log" 2>&1 &
started+=($!)
for geometry in 100x30+200+150 80x24+4100+200; do
  xterm -geometry "$geometry" >/dev/null 2>&1 &
  started+=($!)
done

echo "Tessadex runs on the private display $DISPLAY (two monitors, openbox, two xterms)."
echo "Try it from another shell: DISPLAY=$DISPLAY xdotool key ctrl+alt+1. Ctrl+C ends everything."
build/tessadex "$@" &
tessadex=$!
started+=("$tessadex")
status=0
wait "$tessadex" || status=$?
exit "$status"
