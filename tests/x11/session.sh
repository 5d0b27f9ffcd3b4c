# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the tests in this folder: a display of our own (Xvfb) with a window
# manager (openbox), and the configurator started in a fresh folder on a copy of a
# project that it opens at start-up. Every step waits for what it needs (a window, the
# focus, a file's change), polling; the deadlines only guard against a hang.
#
#   start_session IOMCONF PROJECT.qvl   sets: work, app (its pid), main (its window),
#                                       w h (the window's size), list_top (the program
#                                       list's top edge), row_y (a point inside its
#                                       first row)
#   point_at X Y                        moves the pointer to X, Y of the main window
#   answer_box KEY                      waits for a message box, presses KEY in it, waits
#                                       until it has closed; prints its caption
#   save_project                        Ctrl+S in the main window; waits until the file
#                                       is written, and fails if a box comes instead
# Exits 77 (skipped) when Xvfb, openbox, xdotool or xwininfo is not installed.
set -euo pipefail
for tool in Xvfb openbox xdotool xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

# What nothing here should take longer than, on the busiest machine.
hang=30
# The program list's font is this many pixels high, so its rows are at least as high.
list_font_px=24

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs the command until it succeeds; false when `hang` seconds have passed first.
wait_until() {
  local end=$((SECONDS + hang))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.05
  done
}

display_open() { xprop -root >/dev/null 2>&1; }
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wm_running_or_gone() { wm_running || ! kill -0 "$1" 2>/dev/null; }
has_focus() { [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$1" ]]; }
# The absolute top edge of a window (the window manager's frame not counted in).
top_of() { xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left Y: *//p'; }

# The configurator's visible windows other than the main window: its message boxes
# and open menus.
boxes() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -vx "$main" || true; }
some_box() { [[ -n "$(boxes)" ]]; }
no_box() { [[ -z "$(boxes)" ]]; }

# Asks the window manager to give a window the focus, and waits until the server says
# it has it: keys typed from then on reach it.
focus_window() {
  xdotool windowactivate "$1" 2>/dev/null || true
  wait_until has_focus "$1" || fail "window $1 did not get the focus"
}

# Starts Xvfb on a display number it picks itself and openbox on it; false (and both
# stopped again) when either does not come up.
start_display() {
  local xvfb wm
  # Xvfb writes the display number to the descriptor once it accepts clients.
  : >"$work/display"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  pids+=("$xvfb")
  exec 3>&-
  wait_until server_ready_or_gone "$xvfb"
  if [[ -s "$work/display" ]] && kill -0 "$xvfb" 2>/dev/null; then
    export DISPLAY=":$(head -n1 "$work/display")"
    if wait_until display_open; then
      openbox >"$work/openbox.log" 2>&1 &
      wm=$!
      pids+=("$wm")
      wait_until wm_running_or_gone "$wm"
      wm_running && kill -0 "$xvfb" 2>/dev/null && return 0
      kill "$wm" 2>/dev/null || true
    fi
  fi
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  return 1
}
server_ready_or_gone() { [[ -s "$work/display" ]] || ! kill -0 "$1" 2>/dev/null; }

start_session() {
  local iomconf project menu attempt
  iomconf=$(realpath "$1")
  project=$(realpath "$2")
  # Servers that other programs start at the same moment can take the number Xvfb has
  # picked (it then leaves, or openbox cannot reach it): a fresh start picks again.
  for attempt in 1 2 3 4 5; do
    start_display && break
    echo "display attempt $attempt failed: Xvfb: $(cat "$work/xvfb.log"); openbox: $(cat "$work/openbox.log" 2>/dev/null)" >&2
    ((attempt < 5)) || fail "no display with a window manager"
  done

  # The settings in the configurator's folder open the project at start-up.
  cp "$project" "$work/p.qvl"
  printf '[canshu]\r\nstr_auto_file=true\r\n[file]\r\nname=%s\r\n' "$work/p.qvl" >"$work/qv_pV2.ini"
  (cd "$work" && exec env -u QT_QPA_PLATFORM LANG=C.UTF-8 "$iomconf") >"$work/app.log" 2>&1 &
  app=$!
  pids+=("$app")
  main=$(timeout "$hang" xdotool search --sync --onlyvisible --name 'p\.qvl$' | head -n1) ||
    fail "no main window; its windows: $(xdotool search --onlyvisible --pid "$app" getwindowname %@ 2>&1);" \
      "it says: $(cat "$work/app.log")"
  focus_window "$main"
  eval "$(xdotool getwindowgeometry --shell "$main")"
  w=$WIDTH h=$HEIGHT

  # The menu bar's height: the first menu opens just below it. The buttons take the 20
  # pixels under the bar, the list begins there, and its first row after a frame of a
  # pixel or two.
  point_at 10 5
  xdotool click 1
  wait_until some_box || fail "the first menu did not open"
  menu=$(boxes | head -n1)
  list_top=$(($(top_of "$menu") - $(top_of "$main") + 20))
  xdotool key Escape
  wait_until no_box || fail "the menu did not close"
  row_y=$((list_top + 2 + list_font_px / 2))
}

# Window coordinates: the window manager's frame is not counted in.
point_at() { xdotool mousemove --window "$main" "$1" "$2"; }

# The number of entries in a project file.
entries_in() { sed -n 's/^num=\([0-9]*\).*/\1/p' "$1" | head -n1; }

answer_box() {
  local box
  wait_until some_box || fail "no message box came"
  box=$(boxes | head -n1)
  xdotool getwindowname "$box"
  focus_window "$box"
  xdotool key "$1"
  wait_until no_box || fail "the box '$(xdotool getwindowname "$box")' stayed open after $1"
}

# The file's identity and time of change: a save (a new file renamed over the old one)
# changes it even when the bytes stay the same.
stamp() { stat -c '%i %y' "$work/p.qvl"; }

# Saves the project with Ctrl+S and waits until the file has been written. Keys reach
# the main window in the order they were typed, after everything typed before: a box
# that an earlier key opened would be there first, take the Ctrl+S and leave the file
# alone, so this fails naming it.
save_project() {
  local before
  before=$(stamp)
  wait_until has_focus_or_box "$main" || fail "the main window did not get the focus back"
  no_box || fail "a box came: $(xdotool getwindowname "$(boxes | head -n1)")"
  xdotool key ctrl+s
  wait_until saved_or_box "$before" || fail "Ctrl+S did not save the project"
  no_box || fail "a box came: $(xdotool getwindowname "$(boxes | head -n1)")"
}
has_focus_or_box() { has_focus "$1" || some_box; }
saved_or_box() { [[ "$(stamp)" != "$1" ]] || some_box; }
