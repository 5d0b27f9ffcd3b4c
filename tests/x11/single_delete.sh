#!/usr/bin/env bash
# One press of Delete deletes one entry, in the real configurator under a real X server
# with a window manager, keys typed through XTEST as a keyboard types them.
#
#   single_delete.sh IOMCONF PROJECT.qvl
#
# A key that a modal box interrupts must not reach the window a second time once the
# box has closed (the focus widget is then null until the window manager gives the
# focus back).
source "$(dirname "$0")/session.sh"
start_session "$1" "$2"
before=$(entries_in "$work/p.qvl")

# The windows of the configurator other than the main window: its message boxes.
boxes() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -vx "$main" || true; }

# Answers every box that comes within `seconds` with Return (the default button) and
# prints the captions it answered, one a line.
answer_boxes() {
  local seconds=$1 end box
  end=$((SECONDS + seconds))
  while ((SECONDS < end)); do
    box=$(boxes | head -n1)
    if [[ -n "$box" ]]; then
      xdotool getwindowname "$box"
      xdotool windowactivate --sync "$box" 2>/dev/null || true
      sleep 0.2
      xdotool key Return
      for _ in $(seq 50); do boxes | grep -qx "$box" || break; sleep 0.1; done
      end=$((SECONDS + seconds))
    fi
    sleep 0.2
  done
}

# A click low in the program list (below its rows) gives it the focus with no row
# selected; Home and Down then select the second entry.
point_at $((w / 2)) $((h - 60))
xdotool click 1
sleep 0.3
xdotool key Home Down
sleep 0.3
xdotool key Delete
captions=$(answer_boxes 3)
[[ $(grep -c . <<<"$captions") -eq 1 ]] || fail "one Delete asked $(grep -c . <<<"$captions") times: $captions"

# With no row selected, Delete says so once.
point_at $((w / 2)) $((h - 60))
xdotool click 1
sleep 0.3
xdotool key Delete
captions=$(answer_boxes 3)
[[ $(grep -c . <<<"$captions") -eq 1 ]] || fail "Delete without a selection told $(grep -c . <<<"$captions") times: $captions"

save_project
after=$(entries_in "$work/p.qvl")
[[ "$after" -eq $((before - 1)) ]] || fail "the project held $before entries and holds $after after one Delete"
echo "PASS: one Delete removed one entry ($before -> $after)"
