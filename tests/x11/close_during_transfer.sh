#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Closing the window while a write runs asks first, in the real configurator under a
# real X server with a window manager, keys and clicks typed through XTEST.
#
#   close_during_transfer.sh IOMCONF IOMSIM PROJECT.qvl
#
# The simulator answers three frames and then holds its answers back, so the write
# waits half done. Esc asks "正在与模块通信，是否中止？": 否 leaves the write running,
# 是 stops it and says "模块中的程序不完整，请重新写入。" before the window closes.
source "$(dirname "$0")/session.sh"
iomconf=$(realpath "$1")
iomsim=$(realpath "$2")
project=$(realpath "$3")

"$iomsim" --tcp 0 --hold-after 3 --verbose >"$work/sim.out" 2>"$work/sim.log" &
pids+=($!)
for _ in $(seq 100); do grep -q '^tcp ' "$work/sim.out" && break; sleep 0.1; done
port=$(sed -n 's/^tcp //p' "$work/sim.out")
[[ -n "$port" ]] || fail "iomsim did not start: $(cat "$work/sim.log")"

# A display of our own with a window manager, and the configurator on the LAN link to
# the simulator (it connects when the write starts) with the project open.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
cp "$project" "$work/p.qvl"
(cd "$work" && exec env -u QT_QPA_PLATFORM LANG=C.UTF-8 "$iomconf" --lan "127.0.0.1:$port" "$work/p.qvl") \
  >"$work/app.log" 2>&1 &
app=$!
pids+=("$app")
main=$(timeout 20 xdotool search --sync --onlyvisible --name 'p\.qvl$' | head -n1) || fail "no main window"
xdotool windowactivate --sync "$main"

# The one visible window of the configurator named exactly $1, waited for.
box_named() { timeout 10 xdotool search --sync --all --onlyvisible --pid "$app" --name "^$1\$" | head -n1; }
# Waits until the window $1 is gone.
gone() {
  for _ in $(seq 100); do xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -qx "$1" || return 0; sleep 0.1; done
  return 1
}
# Waits until the simulator has logged $2 lines matching $1.
sim_logged() {
  for _ in $(seq 100); do (($(grep -c "$1" "$work/sim.log") >= $2)) && return 0; sleep 0.1; done
  return 1
}
# Answers the box $1 with the key $2.
answer() {
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  xdotool key --clearmodifiers "$2"
  gone "$1" || fail "the box did not close on $2"
}

# 写入 (the eighth button, 320 to 360 across the top of the client area, which starts
# under the menu bar: the window holds the menu bar, the 613 pixels of the client area
# and a status line about as high as the menu bar), then 是 to the question.
eval "$(xdotool getwindowgeometry --shell "$main")"
menu_bar=$(((HEIGHT - 613) / 2))
xdotool mousemove --window "$main" 340 $((menu_bar + 10)) click 1
confirm=$(box_named '警告 目标地址1') || fail "写入 asked nothing"
answer "$confirm" Return
sim_logged 'held back' 1 || fail "the write did not reach the simulator: $(tail -5 "$work/sim.log")"

# Esc asks; 否 (Esc on the question) leaves the write running and the window open.
xdotool windowactivate --sync "$main"
xdotool key Escape
question=$(box_named iomconf) || fail "Esc during the write closed without a question"
answer "$question" Escape
kill -0 "$app" 2>/dev/null || fail "否 closed the window"

# Esc again, 是: the write stops, the user is told, and the window closes.
xdotool windowactivate --sync "$main"
xdotool key Escape
question=$(box_named iomconf) || fail "the second Esc asked nothing"
answer "$question" Return
told=$(box_named '警告') || fail "是 did not say that the module's program is incomplete"
answer "$told" Return
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the window stayed open after 是"
wait "$app" || fail "the configurator ended with status $?"
echo "PASS: Esc during a write asked, 否 kept it running, 是 stopped it and told the user"
