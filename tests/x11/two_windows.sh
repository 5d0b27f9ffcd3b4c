#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two configurators on one project file, under a real X server with a window manager,
# keys and clicks typed through XTEST:
#
#   two_windows.sh IOMCONF PROJECT.qvl
#
# B deletes an entry; A adds one (Ctrl+X, Ctrl+V) and saves. B's save then asks
# "文件已被其他程序修改。是否覆盖？" instead of wiping A's entry, and each answer does
# what it says: 取消 (Escape) writes nothing, 覆盖 writes B's program, and A, whose file
# B has now replaced, first offers to load it again (否) and then, saving, is asked in
# turn: 另存为 (Enter) writes A's program under another name and leaves the file as B
# saved it. With IOM_SCREENSHOT_DIR set, the questions are photographed there.
source "$(dirname "$0")/session.sh"
iomconf=$(realpath "$1")
project=$(realpath "$2")
for attempt in 1 2 3 4 5; do
  start_display && break
  ((attempt < 5)) || fail "no display with a window manager"
done
export XDG_STATE_HOME="$work/state"
cp "$project" "$work/p.qvl"
before=$(entries_in "$work/p.qvl")

# Starts a configurator on p.qvl and prints its pid and its main window.
start_window() {
  local pid window
  (cd "$work" && exec env -u QT_QPA_PLATFORM LANG=C.UTF-8 "$iomconf" "$work/p.qvl") >"$work/app-$1.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  window=$(timeout "$hang" xdotool search --sync --all --onlyvisible --pid "$pid" --name 'p\.qvl\*?$' | head -n1) ||
    fail "window $1 did not come: $(cat "$work/app-$1.log")"
  echo "$pid $window"
}
read -r pid_a main_a < <(start_window A)
read -r pid_b main_b < <(start_window B)
xdotool windowmove "$main_a" 0 20
xdotool windowmove "$main_b" 470 140

# Works in window A or B from now on (app and main are what session.sh's helpers use).
use() {
  if [[ $1 == A ]]; then app=$pid_a main=$main_a; else app=$pid_b main=$main_b; fi
  focus_window "$main"
}
# Selects the first entry: a click below the rows gives the list the focus, Home
# selects.
first_row() {
  eval "$(xdotool getwindowgeometry --shell "$main")"
  point_at $((WIDTH / 2)) $((HEIGHT - 80))
  xdotool click 1
  xdotool key Home
}
shot() { [[ -z "${IOM_SCREENSHOT_DIR:-}" ]] || import -window root "$IOM_SCREENSHOT_DIR/$1.png"; }
# Ctrl+S in the current window, which must ask: waits for the question and prints its
# window.
save_asks() {
  xdotool key ctrl+s
  wait_until some_box || fail "the save asked nothing"
  boxes | head -n1
}
title_of() { xdotool getwindowname "$1"; }
entries_are() { [[ "$(entries_in "$1")" -eq "$2" ]]; }
another_box_than() { [[ -n "$(boxes)" && "$(boxes | head -n1)" != "$1" ]]; }

# B deletes its first entry (是 to the question) and holds the change unsaved.
use B
first_row
xdotool key Delete
answer_box Return >/dev/null
# A copies its first entry (Ctrl+X: into an emptied buffer) and pastes it after the
# selection, and saves.
use A
first_row
xdotool key ctrl+x ctrl+v
save_project
[[ $(entries_in "$work/p.qvl") -eq $((before + 1)) ]] || fail "A's save did not write its added entry"

# B saves: asked; 取消 (Escape) writes nothing and keeps B's change.
use B
box=$(save_asks)
shot two-windows-question
focus_window "$box"
xdotool key Escape
wait_until no_box || fail "the question stayed open after Escape"
[[ $(entries_in "$work/p.qvl") -eq $((before + 1)) ]] || fail "取消 wrote the file"
[[ $(title_of "$main_b") == *'*' ]] || fail "取消 lost B's change: $(title_of "$main_b")"

# Asked again: 覆盖 (the button after the focused 另存为) writes B's program.
use B
box=$(save_asks)
focus_window "$box"
xdotool key Tab space
wait_until no_box || fail "the question stayed open after 覆盖"
wait_until entries_are "$work/p.qvl" $((before - 1)) || fail "覆盖 did not write B's program"
[[ $(title_of "$main_b") != *'*' ]] || fail "B counts as unsaved after 覆盖"

# A holds no change: it offers to load the file B wrote. 否 keeps A's program.
app=$pid_a main=$main_a
wait_until some_box || fail "A did not offer to load the changed file"
shot two-windows-reload
answer_box Escape >/dev/null
# A adds another entry and saves: now A is asked. 另存为 (Enter) asks for a name and
# writes there; the file keeps B's program.
use A
first_row
xdotool key ctrl+x ctrl+v
box=$(save_asks)
focus_window "$box"
xdotool key Return
wait_until another_box_than "$box" || fail "另存为 opened no file dialog"
dialog=$(boxes | head -n1)
focus_window "$dialog"
xdotool type --delay 20 "$work/mine.qvl"
xdotool key Return
wait_until no_box || fail "the file dialog stayed open: $(title_of "$(boxes | head -n1)")"
wait_until test -s "$work/mine.qvl" || fail "另存为 wrote no mine.qvl"
[[ $(entries_in "$work/mine.qvl") -eq $((before + 2)) ]] || fail "mine.qvl does not hold A's program: $(entries_in "$work/mine.qvl") entries"
[[ $(entries_in "$work/p.qvl") -eq $((before - 1)) ]] || fail "另存为 changed p.qvl"
[[ $(title_of "$main_a") == *mine.qvl ]] || fail "A does not name the file it saved: $(title_of "$main_a")"
kill -0 "$pid_a" && kill -0 "$pid_b" || fail "a configurator is gone"
echo "PASS: B's save asked; 取消 kept the file, 覆盖 wrote B's program, A offered to load it and 另存为 kept both"
