#!/usr/bin/env bash
# One press of Delete deletes one entry, in the real configurator under a real X server
# with a window manager, keys typed through XTEST as a keyboard types them.
#
#   single_delete.sh IOMCONF PROJECT.qvl
#
# A key that a modal box interrupts must not reach the window a second time once the
# box has closed (the focus widget is then null until the window manager gives the
# focus back). Exits 77 (skipped) when Xvfb, openbox or xdotool is not installed.
set -euo pipefail
iomconf=$(realpath "$1")
project=$(realpath "$2")
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [[ -n "${KEEP:-}" ]] || rm -rf "$work"; echo "work: $work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A display of our own: Xvfb picks a free number and writes it to the descriptor.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

# The configurator opens the project at start-up from the settings in its directory.
cp "$project" "$work/p.qvl"
printf '[canshu]\r\nstr_auto_file=true\r\n[file]\r\nname=%s\r\n' "$work/p.qvl" >"$work/qv_pV2.ini"
entries_in() { sed -n 's/^num=\([0-9]*\).*/\1/p' "$1" | head -n1; }
before=$(entries_in "$work/p.qvl")

(cd "$work" && exec env -u QT_QPA_PLATFORM LANG=C.UTF-8 "$iomconf") >"$work/app.log" 2>&1 &
app=$!
pids+=("$app")
main=$(timeout 20 xdotool search --sync --onlyvisible --name 'p\.qvl$' | head -n1) || fail "no main window"
xdotool windowactivate --sync "$main"
sleep 0.5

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

eval "$(xdotool getwindowgeometry --shell "$main")"  # X, Y, WIDTH, HEIGHT
x=$X y=$Y w=$WIDTH h=$HEIGHT
# A click low in the program list (below its rows) gives it the focus with no row
# selected; Home and Down then select the second entry.
xdotool mousemove --sync $((x + w / 2)) $((y + h - 60)) click 1
sleep 0.3
xdotool key Home Down
sleep 0.3
xdotool key Delete
captions=$(answer_boxes 3)
[[ $(grep -c . <<<"$captions") -eq 1 ]] || fail "one Delete asked $(grep -c . <<<"$captions") times: $captions"

# With no row selected, Delete says so once.
xdotool mousemove --sync $((x + w / 2)) $((y + h - 60)) click 1
sleep 0.3
xdotool key Delete
captions=$(answer_boxes 3)
[[ $(grep -c . <<<"$captions") -eq 1 ]] || fail "Delete without a selection told $(grep -c . <<<"$captions") times: $captions"

# Saved, the project holds one entry less.
xdotool windowactivate --sync "$main"
xdotool key ctrl+s
for _ in $(seq 50); do [[ $(entries_in "$work/p.qvl") != "$before" ]] && break; sleep 0.1; done
after=$(entries_in "$work/p.qvl")
[[ "$after" -eq $((before - 1)) ]] || fail "the project held $before entries and holds $after after one Delete"
echo "PASS: one Delete removed one entry ($before -> $after)"
