#!/usr/bin/env bash
# Runs Tessadex (the program given) on a private virtual desktop: Xvfb with two
# monitors, openbox, a compositor, a tray and two xterms. Unless --no-demo is given,
# it then shows what Tessadex does — a shortcut move, a drag with the zone overlay,
# a zone share — and writes a screenshot of each step to a folder it names and
# keeps. Tessadex runs until it ends or this script gets SIGINT or SIGTERM; every
# process started here is then ended, newest first, so Tessadex gets SIGTERM (and
# saves) while its X server is still there.
#
# Usage: scripts/private-desktop.sh [--no-demo] PROGRAM [ARGUMENT…]
set -euo pipefail

demo=1
if [[ ${1:-} == --no-demo ]]; then
  demo=0
  shift
fi
if (($# == 0)); then
  echo "usage: $0 [--no-demo] PROGRAM [ARGUMENT…]" >&2
  exit 2
fi

folder=$(mktemp -d -t tessadex-desktop-XXXXXX)
# The screenshots go beside it and stay; whatever the desktop's programs leave in
# temporary files (an xterm ended while it starts does) goes with the folder.
screenshots_parent=${TMPDIR:-/tmp}
export TMPDIR=$folder
started=()

stop_process() { # pid: SIGTERM, then SIGKILL when it is still there 10 s later
  local pid=$1
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  # A second Ctrl+C must not cut the clean-up short.
  trap '' INT TERM
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    stop_process "${started[i]}"
  done
  rm -rf "$folder"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Each process gets a process group of its own: Ctrl+C in the terminal reaches only
# this script, which ends them in order.
launch() { # command…: starts it in the background and remembers it
  set -m
  "$@" &
  started+=($!)
  set +m
}

give_up() { # message, log file: the desktop cannot be set up
  echo "private-desktop: $1" >&2
  [[ -s $2 ]] && sed 's/^/  /' "$2" >&2
  exit 1
}

poll() { # seconds, command…: retries the command until it succeeds or the time is up
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# --- the desktop ---

launch Xvfb -displayfd 3 -screen 0 5760x1080x24 +extension RANDR -nolisten tcp -noreset \
  3>"$folder/display" >"$folder/xvfb.log" 2>&1
poll 20 test -s "$folder/display" || give_up "the X server did not start" "$folder/xvfb.log"
export DISPLAY=":$(head -n1 "$folder/display")"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
# Root on a bare machine has no session runtime folder; the desktop's programs get a
# private one that goes with the rest.
if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
  export XDG_RUNTIME_DIR=$folder/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

launch openbox >"$folder/openbox.log" 2>&1
poll 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
  give_up "openbox did not start" "$folder/openbox.log"
# Two monitors side by side: the left one ultrawide, so the default layout applies.
xrandr --setmonitor LEFT 3840/1016x1080/286+0+0 screen >/dev/null
xrandr --setmonitor RIGHT 1920/508x1080/286+3840+0 none >/dev/null

compositor_settled() { # pid, name: it ended, or its window is there
  ! kill -0 "$1" 2>/dev/null || xdotool search --maxdepth 1 --name "^$2\$" >/dev/null
}
start_compositor() { # name, command…: true once it runs; the overlay is translucent with one
  local name=$1 pid
  shift
  command -v "$1" >/dev/null || return 1
  launch "$@" >"$folder/$name.log" 2>&1
  pid=${started[-1]}
  poll 10 compositor_settled "$pid" "$name" && kill -0 "$pid" 2>/dev/null && return 0
  stop_process "$pid"
  return 1
}
if start_compositor picom picom --backend xrender --no-vsync; then
  compositor=picom
elif start_compositor xcompmgr xcompmgr; then
  compositor=xcompmgr
else
  compositor="no compositor"
  echo "private-desktop: neither picom nor xcompmgr runs: the overlay will be opaque" >&2
fi

# On a busy machine trayer now and then never maps its panel; such a one is started
# again.
for attempt in 1 2 3; do
  launch trayer --edge bottom --SetDockType true --SetPartialStrut true --widthtype request --height 24 \
    --monitor primary >"$folder/trayer.log" 2>&1
  poll 5 xdotool search --onlyvisible --class '^trayer$' && break
  stop_process "${started[-1]}"
  ((attempt < 3)) || echo "private-desktop: the tray did not appear: Tessadex has no tray icon" >&2
done

xterms=()
for geometry in 100x30+200+150 80x24+4100+200; do
  launch xterm -bg white -fg black -geometry "$geometry" >/dev/null 2>&1
  xterms+=("${started[-1]}")
done

echo "Private desktop on $DISPLAY: two monitors, openbox, $compositor, a tray, two xterms."
launch "$@"
program=${started[-1]}

# --- the demonstration ---

program_alive() { kill -0 "$program" 2>/dev/null; }

await() { # seconds, what, command…: polls the command; says what it gave up on
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    if ! program_alive; then
      echo "  Tessadex has ended: no more waiting for $what."
      return 1
    fi
    if ((SECONDS >= deadline)); then
      echo "  gave up after $seconds s waiting for $what."
      return 1
    fi
    sleep 0.1
  done
}

window_of() { # pid: the managed window of that xterm, printed
  local window
  for window in $(xdotool search --pid "$1" 2>/dev/null); do
    xprop -id "$window" _NET_FRAME_EXTENTS | grep -q = && echo "$window" && return 0
  done
  return 1
}

geometry() { # window: "x y width height" of its client area in root coordinates
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
                           /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print x, y, w, h}'
}
geometry_is_not() { [[ $(geometry "$1") != "$2" ]]; }

title_bar_height() { # window
  xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *[0-9]*, *[0-9]*, *\([0-9]*\),.*/\1/p'
}

tray_icon_shown() { xdotool search --onlyvisible --class Tessadex >/dev/null; }

# The drag overlay is one of Tessadex's override-redirect windows on the root window
# (its tray icon is one too, but inside the tray).
overlay_shown() {
  local window info
  for window in $(xdotool search --onlyvisible --class Tessadex 2>/dev/null); do
    info=$(xwininfo -all -id "$window")
    grep -Eq "Override Redirect State: +yes" <<<"$info" && grep -q "Parent window id: .*(the root window)" <<<"$info" &&
      return 0
  done
  return 1
}
overlay_gone() { ! overlay_shown; }

mirror() { xdotool search --onlyvisible --name "^Tessadex Share — Zone 1\$"; }
mirror_gone() { ! mirror; }
# The mirror is black until its first captured frame; the demo's xterms are white.
mirror_shows_the_zone() {
  local x y w h
  read -r x y w h < <(geometry "$(mirror | head -n1)")
  [[ $(sample $((x + w / 2 - 8)) $((y + h / 2 - 8))) != "#000000" ]]
}

sample() { # x, y: the mean colour of 16 x 16 pixels of the screen there, as #RRGGBB
  xwd -root -silent | convert xwd:- -crop "16x16+$1+$2" -scale 1x1 -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}'
}
sample_is_not() { [[ $(sample "$1" "$2") != "$3" ]]; }

screenshot() { # name
  import -silent -window root "$shots/$1" && echo "  wrote $shots/$1"
}

# The drag key as the configuration names it, for xdotool.
drag_key() {
  local file=${XDG_CONFIG_HOME:-$HOME/.config}/Tessadex/config.json modifier
  modifier=$(sed -n 's/.*"dragModifier": *"\([a-z]*\)".*/\1/p' "$file" 2>/dev/null | head -n1)
  case $modifier in
    option) echo alt ;;
    control) echo ctrl ;;
    command) echo super ;;
    *) echo shift ;;
  esac
}

activate() { timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true; }

# The first shortcut may come before Tessadex holds its keys: it is pressed again
# while the window stays where it was (a second press into the same zone changes nothing).
moved_by_shortcut() { # window, its geometry before
  xdotool key ctrl+alt+1
  poll 2 geometry_is_not "$1" "$2"
}

shortcut_move() { # window
  local before
  activate "$1"
  before=$(geometry "$1")
  await 20 "Ctrl+Alt+1 to move the first xterm into zone 1" moved_by_shortcut "$1" "$before" || return 1
  screenshot 1-shortcut.png
}

# Zone 3 of the left monitor's default layout (its right quarter): the middle, where
# the window is dropped, and a spot at its top that no window covers.
drop=(3360 540)
spot=(2960 120)

# Tessadex compares the window's frame at each pointer movement with the one it saw
# first with the key held, and openbox moves the window a moment after the pointer:
# like a hand, the pointer never stays quite still. It wiggles by more than the few
# pixels a move must cover, so a Tessadex that sees the key late on a busy machine,
# with the window already there, still sees it move.
aim_at_zone_3() {
  xdotool mousemove "${drop[0]}" "${drop[1]}" && overlay_shown && return 0
  xdotool mousemove $((drop[0] + 2)) $((drop[1] + 2)) && overlay_shown
}

# The next pointer position of drag_into_zone's drag (whose variables it uses):
# back and forth between its 3rd and 4th step. True once openbox moved the window.
window_follows() {
  step=$((7 - step))
  xdotool mousemove $((x + w / 2 - 10 * step)) $((y - ${bar:-20} / 2 + 5 * step))
  geometry_is_not "$window" "$x $y $w $h"
}

# Openbox starts no move when the title bar is pressed with a modifier already held,
# so the drag key goes down once the window moves, as a user of openbox does it.
drag_into_zone() { # window, key: drops it in zone 3
  local window=$1 key=$2 x y w h bar step before background
  read -r x y w h < <(geometry "$window")
  bar=$(title_bar_height "$window")
  background=$(sample "${spot[@]}")
  xdotool mousemove $((x + w / 2)) $((y - ${bar:-20} / 2)) mousedown 1
  # Openbox starts the move once the pointer has gone a few pixels and moves the
  # window at the motions after that; on a busy machine the start can come after the
  # last of them, so the pointer goes on until the window follows.
  for step in 1 2 3; do
    xdotool mousemove $((x + w / 2 - 10 * step)) $((y - ${bar:-20} / 2 + 5 * step))
  done
  await 10 "openbox to move the second xterm" window_follows || return 1
  xdotool keydown "$key"
  await 15 "the zone overlay while dragging with $key" aim_at_zone_3 || return 1
  await 10 "the overlay to be painted" sample_is_not "${spot[@]}" "$background" || return 1
  screenshot 2-drag-overlay.png
  before=$(geometry "$window")
  xdotool mouseup 1
  # Tessadex reads the drag key when it handles the drop: the key stays down until then.
  await 10 "the overlay to go away after the drop" overlay_gone || return 1
  await 10 "the second xterm to snap into the zone" geometry_is_not "$window" "$before" || return 1
  xdotool keyup "$key"
  screenshot 3-drag-snapped.png
}

share_zone() { # window in zone 1
  activate "$1"
  xdotool key ctrl+alt+shift+1
  await 15 "the mirror window \"Tessadex Share — Zone 1\"" mirror || return 1
  await 10 "the mirror window to show the zone" mirror_shows_the_zone || return 1
  screenshot 4-zone-share.png
  # Capturing goes on while the share runs: it stops here to keep the desktop idle.
  xdotool key ctrl+alt+shift+0
  await 10 "the mirror window to close" mirror_gone || return 1
  echo "  sharing stopped again (Ctrl+Alt+Shift+0); Ctrl+Alt+Shift+1 shares zone 1 anew."
}

run_demo() {
  local first second key
  echo "Demo: waiting for Tessadex's tray icon."
  await 60 "Tessadex's tray icon" tray_icon_shown || return 1
  await 20 "the xterms" window_of "${xterms[0]}" || return 1
  await 20 "the xterms" window_of "${xterms[1]}" || return 1
  first=$(window_of "${xterms[0]}")
  second=$(window_of "${xterms[1]}")
  key=$(drag_key)

  echo "Demo 1/3: Ctrl+Alt+1 moves the first xterm into zone 1."
  shortcut_move "$first" || echo "Demo 1/3 failed: the shortcut did not move the window."
  echo "Demo 2/3: dragging the second xterm by its title bar, $key held, into zone 3 of the left monitor."
  if ! drag_into_zone "$second" "$key"; then
    echo "Demo 2/3 failed: the drag did not show the overlay and snap."
    xdotool mouseup 1 keyup "$key"
  fi
  echo "Demo 3/3: Ctrl+Alt+Shift+1 shares zone 1 into a mirror window."
  share_zone "$first" || echo "Demo 3/3 failed: zone 1 was not shared."
}

if ((demo)); then
  shots=$(mktemp -d "$screenshots_parent/tessadex-demo-XXXXXX")
  echo "Screenshots: $shots"
  run_demo || echo "Demo failed: the desktop did not get ready."
  echo "Demo done."
fi
if program_alive; then
  echo "Tessadex runs on $DISPLAY; try it from another shell: DISPLAY=$DISPLAY xdotool key ctrl+alt+2"
  echo "Ctrl+C ends Tessadex and everything started with it."
fi
status=0
wait "$program" || status=$?
echo "Tessadex ended with status $status."
exit "$status"
