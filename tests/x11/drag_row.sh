#!/usr/bin/env bash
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

# The first row lies just below the menu bar and the buttons; the drop goes below
# the rows, into the empty part of the list.
from_y=55
to_y=$((h - 60))
point_at 100 "$from_y"
sleep 0.2
xdotool mousedown 1
for step in $(seq 1 10); do
  point_at 100 $((from_y + (to_y - from_y) * step / 10))
  sleep 0.05
done
sleep 0.3
xdotool mouseup 1
sleep 0.5

save_project
[[ $(entries_in "$work/p.qvl") -eq "$count" ]] || fail "the drag changed the number of entries"
[[ "$(entry "$work/p.qvl" $((count - 1)))" == "$(entry "$work/before.qvl" 0)" ]] || fail "the first entry is not last"
[[ "$(entry "$work/p.qvl" 0)" == "$(entry "$work/before.qvl" 1)" ]] || fail "the second entry is not first"
echo "PASS: the first of $count entries was dragged to the end"
