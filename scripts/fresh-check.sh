#!/usr/bin/env bash
# Proves the README's two set-up commands on a fresh Debian 12 machine: makes a
# minimal Debian 12 root (mmdebstrap, variant apt: the essential packages and apt)
# from the package source this machine's apt uses, copies a clean clone of the
# current commit into it, and runs there, as root, first the test command
# (scripts/test.sh), then the run command (scripts/run.sh) until its
# demonstration is done, when Ctrl+C must end it, and last the Debian package:
# built, installed with apt-get (which brings what it depends on), checked as
# installed (tests/integration/test_install.py with the root as its folder) and
# purged, which must leave none of its files. Run it before a release; it takes
# the better part of an hour on two cores. It needs root, mmdebstrap and the
# network that apt uses here; the root is removed at the end.
#
# Usage: scripts/fresh-check.sh   (as root, from a clone whose commit is to be checked)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh
source scripts/lib/install-packages.sh
source scripts/lib/debian-root.sh
mapfile -t packages < <(package_list fresh-check)
install_packages "${packages[@]}"

step "making a minimal Debian 12 root" root_make bookworm
step "copying a clean clone of $(git rev-parse --short HEAD)" root_clone
root_mount

step "the test command (bash scripts/test.sh)" inside "bash scripts/test.sh"

# The run command runs until it is interrupted: its demonstration must finish
# without a failed step, and Ctrl+C (SIGINT) must then end it with status 130.
run_command() {
  local output=$root/run-output.txt status=0 deadline=$((SECONDS + 1800))
  # A command started with & has SIGINT ignored, which the run command could not
  # undo: it gets SIGINT back at its default, as in a terminal.
  setsid env --default-signal=INT chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 bash -c 'cd /root/tessadex && exec bash scripts/run.sh' </dev/null >"$output" 2>&1 &
  local pid=$!
  until grep -q '^Demo done\.$' "$output"; do
    if ! kill -0 "$pid" 2>/dev/null || ((SECONDS > deadline)); then
      cat "$output" >&2
      echo "fresh-check: the run command ended or timed out before its demonstration was done" >&2
      kill -KILL -- "-$pid" 2>/dev/null || true
      return 1
    fi
    sleep 1
  done
  kill -INT "$pid"
  wait "$pid" || status=$?
  cat "$output"
  if grep -q '^Demo.* failed' "$output" || ((status != 130)); then
    echo "fresh-check: the run command's demonstration failed or it ended with status $status" >&2
    return 1
  fi
}
step "the run command (bash scripts/run.sh)" run_command

step "building the Debian package" inside "
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null &&
  cmake --build build/release -j\$(nproc) >/dev/null &&
  cpack --config build/release/CPackConfig.cmake -G DEB -B build/package >/dev/null"
step "installing it" inside "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./build/package/tessadex_*_amd64.deb"
step "the installed program's check" inside "
  cd tests/integration &&
  TESSADEX_BINARY=/usr/bin/tessadex TESSADEX_INSTALLED_ROOT=/ python3 -m unittest test_install"
package_purge() {
  local files=() file left=()
  mapfile -t files < <(inside "dpkg-query -L tessadex")
  inside "apt-get purge -y -qq tessadex >/dev/null"
  for file in "${files[@]}"; do
    [[ -f $root$file || -L $root$file ]] && left+=("$file")
  done
  if ((${#left[@]})) || inside "dpkg-query -W -f='\${Status}' tessadex 2>/dev/null | grep -qv 'not-installed\$'"; then
    echo "fresh-check: purging the package left ${left[*]:-its record}" >&2
    return 1
  fi
}
step "purging it" package_purge
echo "fresh-check: both set-up commands and the Debian package work on a fresh Debian 12 root"
