#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A row dragged with the mouse below the last row moves its entry to the end, in the
# real configurator under a real X server with a window manager.
#
#   drag_row.sh IOMCONF PROJECT.qvl   (a project of a few entries)
source "$(dirname "$0")/session.sh"
start_session "$1" "$2"

# The lines of entry section i of a project file (between its header and the next).
entry() { awk -v n="$2" '/^\[/ { s++; next } s == n + 3' "$1" | tr -d '\r'; }
count=$(entries_in "$work/p.qvl")
cp "$work/p.qvl" "$work/before.qvl"

# From inside the first row to below the last one, into the empty part of the list.
to_y=$((h - 60))
((to_y > list_top + count * 2 * list_font_px)) || fail "the window is too small to drop below the rows"
modified() { xdotool getwindowname "$main" | grep -q '\*$'; }
point_at 100 "$row_y"
xdotool mousedown 1
# A hand's movement, in steps.
for step in $(seq 1 10); do
  point_at 100 $((row_y + (to_y - row_y) * step / 10))
done
xdotool mouseup 1
wait_until modified || fail "the drop changed nothing"

save_project
[[ $(entries_in "$work/p.qvl") -eq "$count" ]] || fail "the drag changed the number of entries"
[[ "$(entry "$work/p.qvl" $((count - 1)))" == "$(entry "$work/before.qvl" 0)" ]] || fail "the first entry is not last"
[[ "$(entry "$work/p.qvl" 0)" == "$(entry "$work/before.qvl" 1)" ]] || fail "the second entry is not first"
echo "PASS: the first of $count entries was dragged to the end"
