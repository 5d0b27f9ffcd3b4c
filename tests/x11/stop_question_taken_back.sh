#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The question whether to stop a transfer closes when the transfer ends while it is
# open, in the real configurator under a real X server with a window manager:
#
#   stop_question_taken_back.sh IOMCONF IOMSIM PROJECT.qvl
#
# The simulator holds its answers back after three frames, so the write waits. Esc asks
# "正在与模块通信，是否中止？"; the simulator then sends what it held, the write ends,
# and the question goes away by itself: the write's result is shown instead and the
# window stays open (nobody answered). Esc then closes it without a question. With
# IOM_SCREENSHOT_DIR set, the result shown in place of the question is photographed.
source "$(dirname "$0")/session.sh"
iomconf=$(realpath "$1")
iomsim=$(realpath "$2")
project=$(realpath "$3")

"$iomsim" --tcp 0 --hold-after 3 --verbose >"$work/sim.out" 2>"$work/sim.log" &
sim=$!
pids+=("$sim")
wait_until grep -q '^tcp ' "$work/sim.out" || fail "iomsim did not start: $(cat "$work/sim.log")"
port=$(sed -n 's/^tcp //p' "$work/sim.out")
for attempt in 1 2 3 4 5; do
  start_display && break
  ((attempt < 5)) || fail "no display with a window manager"
done
export XDG_STATE_HOME="$work/state"
cp "$project" "$work/p.qvl"
(cd "$work" && exec env -u QT_QPA_PLATFORM LANG=C.UTF-8 "$iomconf" --lan "127.0.0.1:$port" "$work/p.qvl") \
  >"$work/app.log" 2>&1 &
app=$!
pids+=("$app")
main=$(timeout "$hang" xdotool search --sync --all --onlyvisible --pid "$app" --name 'p\.qvl$' | head -n1) ||
  fail "no main window: $(cat "$work/app.log")"
focus_window "$main"

held() { grep -q 'held back' "$work/sim.log"; }
# A box other than $1.
box_besides() {
  local box
  for box in $(boxes); do [[ "$box" != "$1" ]] && echo "$box" && return; done
}
other_box() { [[ -n "$(box_besides "$1")" ]]; }
gone() { ! boxes | grep -qx "$1"; }

# 写入, the eighth button (320 to 360 across the top of the client area, under the menu
# bar), and 是 to its question.
eval "$(xdotool getwindowgeometry --shell "$main")"
menu_bar=$(((HEIGHT - 613) / 2))
point_at 340 $((menu_bar + 10))
xdotool click 1
answer_box Return >/dev/null
wait_until held || fail "the write did not reach the simulator: $(tail -5 "$work/sim.log")"

# Esc asks; the module answers meanwhile and the write ends.
focus_window "$main"
xdotool key Escape
wait_until some_box || fail "Esc during the write asked nothing"
question=$(boxes | head -n1)
kill -USR1 "$sim"
wait_until gone "$question" || fail "the question stayed open after the write ended"
wait_until some_box || fail "the write's result was not shown"
[[ -z "${IOM_SCREENSHOT_DIR:-}" ]] || import -window root "$IOM_SCREENSHOT_DIR/stop-question-taken-back.png"
caption=$(answer_box Return)
kill -0 "$app" 2>/dev/null || fail "the window closed though nobody answered the question"
no_box || fail "a box is left: $(xdotool getwindowname "$(boxes | head -n1)")"

# Asked again, closing needs no question: nothing runs.
focus_window "$main"
xdotool key Escape
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "Esc with nothing running did not close the window"
wait "$app" || fail "the configurator ended with status $?"
echo "PASS: the question closed when the write ended; the result ('$caption') was shown and the window stayed"
