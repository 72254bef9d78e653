# A fresh Debian root for the fresh-machine checks (scripts/fresh-check.sh,
# scripts/wayland-check.sh): made with mmdebstrap (variant apt: the essential
# packages and apt) from the Debian mirrors this machine's apt uses, holding a clean
# clone of the current commit in /root/tessadex, with the kernel's file systems a
# build and a desktop mounted. Needs root, mmdebstrap and git; source it from the
# repository's top folder, then:
#   root_make RELEASE            makes the root and sets $root; it is removed at exit
#                                unless root_keep=1
#   root_use FOLDER              takes a root kept before instead
#   root_clone                   copies a clean clone of the current commit into it
#   root_mount                   mounts proc, /dev/shm and /dev/pts there
#   inside COMMAND               runs COMMAND in the clone, as a fresh root login would
#   step NAME COMMAND…           runs COMMAND and says how long it took

root=""
root_keep=0
root_mounted=()

# The Debian mirrors this machine's apt uses (the one-line and the deb822 forms),
# as mmdebstrap's "deb URI SUITE main" lines for RELEASE: this machine's own
# release's suites (bookworm, bookworm-updates, bookworm-security) become the same
# suites of RELEASE; other sources (third parties' repositories) are left out.
root_sources() { # release
  local release=$1 here
  here=$(. /etc/os-release && echo "$VERSION_CODENAME")
  { grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
      sed -E 's/^deb +(\[[^]]*\] +)?//' | awk '{print $1, $2}' || true
    awk '/^URIs:/ {uri = $2} /^Suites:/ {for (i = 2; i <= NF; i++) print uri, $i}' \
      /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } |
    awk -v here="$here" -v release="$release" \
      '$2 == here || index($2, here "-") == 1 {print "deb " $1 " " release substr($2, length(here) + 1) " main"}' |
    sort -u
}

# Ends, by their ids, the processes still running in the root (what a test that
# failed midway left behind), then unmounts and removes it.
root_remove() {
  local i pids=() entry
  if [[ -n $root ]]; then
    for entry in /proc/[0-9]*; do
      [[ $(readlink "$entry/root" 2>/dev/null) == "$root" ]] && pids+=("${entry#/proc/}")
    done
  fi
  if ((${#pids[@]})); then
    echo "ending what still runs in the root: ${pids[*]}" >&2
    kill -KILL "${pids[@]}" 2>/dev/null || true
  fi
  for ((i = ${#root_mounted[@]} - 1; i >= 0; i--)); do umount -l "${root_mounted[i]}" || true; done
  root_mounted=()
  [[ -n $root ]] || return 0
  if ((root_keep)); then
    echo "root kept: $root"
  else
    rm -rf --one-file-system "$root"
  fi
}

root_make() { # release
  local release=$1 sources
  mapfile -t sources < <(root_sources "$release")
  if ((${#sources[@]} == 0)); then
    echo "this machine's apt names no Debian package source" >&2
    return 1
  fi
  root=$(mktemp -d "/var/tmp/tessadex-$release-XXXXXX")
  trap root_remove EXIT
  mmdebstrap --quiet --variant=apt "$release" "$root" "${sources[@]}"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}

root_use() { # folder
  if [[ ! -x $1/usr/bin/apt-get ]]; then
    echo "$1 is not a Debian root" >&2
    return 1
  fi
  root=$(realpath "$1")
  trap root_remove EXIT
}

root_clone() {
  rm -rf "$root/root/tessadex"
  git clone --quiet --no-hardlinks "$PWD" "$root/root/tessadex"
}

root_mount() {
  local place
  for place in proc dev/shm dev/pts; do
    mkdir -p "$root/$place"
    case $place in
      proc) mount -t proc proc "$root/proc" ;;
      dev/shm) mount -t tmpfs -o mode=1777 shm "$root/dev/shm" ;;
      dev/pts) mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" ;;
    esac
    root_mounted+=("$root/$place")
  done
}

inside() { # command
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    bash -c "cd /root/tessadex && $1"
}

step() { # name, command…
  local name=$1 start=$SECONDS
  shift
  echo "${0##*/}: $name…"
  "$@"
  echo "${0##*/}: $name took $((SECONDS - start)) s"
}
