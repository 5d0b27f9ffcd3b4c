#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One press of Delete deletes one entry, in the real configurator under a real X server
# with a window manager, keys typed through XTEST as a keyboard types them.
#
#   single_delete.sh IOMCONF PROJECT.qvl
#
# A key that a modal box interrupts must not reach the window a second time once the
# box has closed (the focus widget is then null until the window manager gives the
# focus back). A second box would come before the Ctrl+S typed after the first is
# answered, and save_project fails naming it.
source "$(dirname "$0")/session.sh"
start_session "$1" "$2"
before=$(entries_in "$work/p.qvl")
empty_y=$((h - 60))
((empty_y > list_top + before * 2 * list_font_px)) || fail "the window is too small to click below the rows"

# A click low in the program list (below its rows) gives it the focus with no row
# selected; Home and Down then select the second entry. Return answers Yes, the
# default button.
point_at $((w / 2)) "$empty_y"
xdotool click 1
xdotool key Home Down Delete
caption=$(answer_box Return)
echo "answered: $caption"
save_project
after=$(entries_in "$work/p.qvl")
[[ "$after" -eq $((before - 1)) ]] || fail "the project held $before entries and holds $after after one Delete"

# With no row selected, Delete says so once.
point_at $((w / 2)) "$empty_y"
xdotool click 1
xdotool key Delete
caption=$(answer_box Return)
echo "answered: $caption"
save_project
[[ $(entries_in "$work/p.qvl") -eq "$after" ]] || fail "Delete without a selection deleted an entry"
echo "PASS: one Delete removed one entry ($before -> $after)"
