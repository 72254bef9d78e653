#!/usr/bin/env bash
# Proves that the package list (scripts/packages.txt) is whole: every module the
# build looks for (pkg-config modules and CMake packages) and every program the
# scripts, tests and benchmarks start is installed by a listed package or by a
# package one of them depends on, as apt-get would install them on a fresh Debian 12
# machine (whose only other packages are the essential ones and apt).
#
# Run it after the packages are installed: it finds each module's and program's file
# and asks dpkg which package owns it. It names every missing package, or the
# module or program that nothing installed provides, and fails.
#
# Usage: scripts/check-packages.sh [PACKAGE…]   (default: every package of the list)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh

# Only Debian's own folders: a fresh machine has nothing in /usr/local or a home.
PATH=/usr/sbin:/usr/bin:/sbin:/bin

# Programs started by scripts/, tests/integration/ and bench/ (besides those of
# the essential packages). The scan at the end catches one used but not named here,
# except in the C++ tests: those they start are named here (dbus-daemon onwards).
programs=(bash python3 cmake ctest make ninja g++ pkg-config
          Xvfb openbox trayer picom xcompmgr xterm xdotool xrandr xprop xwininfo xdpyinfo
          xwd import convert xdg-open dbus-daemon pipewire wireplumber pw-dump)

if (($#)); then listed=("$@"); else mapfile -t listed < <(package_list build run test fresh-check); fi

# What apt-get would install: the list, the essential packages and apt, with every
# package they depend on or pre-depend on (all alternatives counted).
mapfile -t essential < <(dpkg-query -W -f='${Package} ${Essential}\n' | awk '$2 == "yes" {print $1}')
declare -A installable=()
while read -r name; do
  installable[${name%:*}]=1
done < <(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
           --no-replaces --no-enhances "${listed[@]}" "${essential[@]}" apt 2>/dev/null |
         awk '/^[^ <]/ {print $1} /^ *\|?(Pre)?Depends: [^<]/ {print $2}')

problems=()
declare -A missing=()

owner() { # path: the package that installed it, or nothing
  local path=$1 candidate
  for candidate in "$path" "$(readlink -f "$path")" "${path/#\/usr\/bin\//\/bin\/}" "${path/#\/usr\/sbin\//\/sbin\/}"; do
    dpkg-query -S "$candidate" 2>/dev/null | grep -v '^diversion by' | head -n1 | cut -d: -f1 | cut -d, -f1 &&
      return 0
  done
  return 0
}

require() { # what, path: the path's package must be one apt-get would install
  local what=$1 path=$2 package
  package=$(owner "$path")
  if [[ -z $package ]]; then
    problems+=("$what: $path belongs to no Debian package")
  elif [[ -z ${installable[$package]:-} ]]; then
    missing[$package]=1
    problems+=("$what: comes from $package, which is not in the list")
  fi
}

# --- the build's modules ---

cmake_files=(CMakeLists.txt cmake/*.cmake tests/CMakeLists.txt tests/integration/CMakeLists.txt bench/CMakeLists.txt)
calls() { # command: its calls' arguments, one call a line, whatever lines a call spans
  sed 's/#.*//' "${cmake_files[@]}" | tr '\n' ' ' | grep -oE "\b$1\([^)]*\)" |
    sed -E "s/^$1\(//; s/\)$//; s/[[:space:]]+/ /g; s/^ //; s/ $//"
}
cmake_root=/usr/share/cmake-$(cmake --version | sed -n '1s/^cmake version \([0-9]*\.[0-9]*\).*/\1/p')

# pkg_check_modules(PREFIX [REQUIRED] [IMPORTED_TARGET] module…)
while read -r module; do
  pc=$(pkg-config --path "$module" 2>/dev/null || true)
  if [[ -n $pc ]]; then require "pkg-config module $module" "$pc"
  else problems+=("pkg-config module $module: no installed package provides it"); fi
done < <(calls pkg_check_modules |
         tr ' ' '\n' | grep -v '^[A-Z_]*$' | sort -u)

# find_package(Name [version] [REQUIRED] [COMPONENTS c…]): a package's config file,
# else CMake's own Find module.
config_file() { # name: the first <Name>Config.cmake or <name>-config.cmake found
  local lower=${1,,} folders=() folder
  for folder in /usr/lib/cmake /usr/lib/*/cmake /usr/share/cmake /usr/share/*/cmake; do
    [[ -d $folder ]] && folders+=("$folder")
  done
  ((${#folders[@]})) || return 0
  find "${folders[@]}" -maxdepth 2 \( -name "$1Config.cmake" -o -name "$lower-config.cmake" \) -print -quit
}
while read -r line; do
  read -r name rest <<<"$line"
  file=$(config_file "$name")
  [[ -n $file || ! -f $cmake_root/Modules/Find$name.cmake ]] || file=$cmake_root/Modules/Find$name.cmake
  if [[ -z $file ]]; then
    problems+=("CMake package $name: no installed package provides it")
    continue
  fi
  require "CMake package $name" "$file"
  if [[ $rest == *COMPONENTS* && $file == *Config.cmake ]]; then
    for component in ${rest#*COMPONENTS}; do
      component_file=$(config_file "$name$component")
      if [[ -n $component_file ]]; then require "CMake package $name$component" "$component_file"
      else problems+=("CMake package $name$component: no installed package provides it"); fi
    done
  fi
done < <(calls find_package | sed 's/ REQUIRED//' | sort -u)

# --- the programs ---

for program in "${programs[@]}"; do
  path=$(command -v "$program" || true)
  if [[ -n $path ]]; then require "program $program" "$path"
  else problems+=("program $program: no installed package provides it"); fi
done

# A program started somewhere but not named above: the first word of an argument
# list in the Python tests and any word in command position in the shell scripts
# that is a program here must come from an installable package too.
declare -A named=()
for program in "${programs[@]}"; do named[$program]=1; done
while read -r word; do
  [[ -z ${named[$word]:-} ]] || continue
  path=$(command -v "$word" 2>/dev/null || true)
  [[ $path == /* ]] || continue
  require "program $word (started by the scripts or tests, add it above)" "$path"
done < <({ grep -ohE "(\[|\.run\(|\.spawn\()\s*[\"'][A-Za-z][A-Za-z0-9_.+-]*[\"']" tests/integration/*.py bench/*.py |
             grep -oE "[A-Za-z][A-Za-z0-9_.+-]*[\"']$" | tr -d "\"'"
           grep -ohP '(^|[;&|(!]|\$\(|\bthen |\bdo |\bexec |\blaunch |\bpoll \d+ )\s*\K[A-Za-z][\w.+-]*\b(?!=)' \
             scripts/*.sh scripts/lib/*.sh .ci/run; } | sort -u)

if ((${#problems[@]})); then
  echo "check-packages: the package list is not whole:" >&2
  printf '  %s\n' "${problems[@]}" >&2
  if ((${#missing[@]})); then
    echo "  add to scripts/packages.txt: ${!missing[*]}" >&2
  fi
  exit 1
fi
echo "check-packages: every module and program comes from the list (${#listed[@]} packages)"
