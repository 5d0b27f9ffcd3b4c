#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# 文件 ▸ 导出 and Ctrl+P in the real configurator under a real X server, keys and mouse
# through XTEST:
#
#   export_dialog.sh IOMCONF PROJECT.qvl
#
# The menu opens the export dialog; the format list takes the keyboard (Down Down: PDF
# to CSV); Return is 确定, and the CSV file appears beside the project, the file name
# having followed the format. Ctrl+P then opens a box at once, the print dialog where a
# printer is installed and the message that none is where not, and Escape closes it:
# printing never hangs the window.
source "$(dirname "$0")/session.sh"
start_session "$1" "$2"

# The export dialog among the boxes (a closing menu may still be listed).
export_dialog() {
  local box
  for box in $(boxes); do
    [[ "$(xdotool getwindowname "$box" 2>/dev/null)" == 导出 ]] && echo "$box" && return
  done
}
dialog_open() { [[ -n "$(export_dialog)" ]]; }
csv_written() { [[ -s "$work/p.csv" ]]; }

# 文件 is the first menu; 导出 is its fourth item from the end (导出, 打印…, 打印预览, 退出).
point_at 10 5
xdotool click 1
wait_until some_box || fail "the 文件 menu did not open"
xdotool key Up Up Up Up Return
wait_until dialog_open || fail "导出 did not open the export dialog; windows: $(boxes | xargs -r -n1 xdotool getwindowname)"
dialog=$(export_dialog)
focus_window "$dialog"
xdotool key Down Down Return
wait_until csv_written || fail "no p.csv beside the project; the folder holds: $(ls "$work")"
wait_until no_box || fail "a box came after the export: $(xdotool getwindowname "$(boxes | head -n1)")"
[[ "$(head -c 3 "$work/p.csv" | od -An -tx1 | tr -d ' ')" == efbbbf ]] || fail "p.csv does not start with a byte-order mark"
grep -q '^规则,连接,内容,备注,条目,字节' "$work/p.csv" || fail "p.csv holds no listing headings"
[[ ! -e "$work/p.pdf" ]] || fail "a PDF was written as well"

focus_window "$main"
xdotool key ctrl+p
wait_until some_box || fail "Ctrl+P opened nothing"
caption=$(xdotool getwindowname "$(boxes | head -n1)")
xdotool key Escape
wait_until no_box || fail "the box '$caption' stayed open after Escape"
kill -0 "$app" || fail "the configurator is gone"
echo "PASS: 导出 wrote p.csv; Ctrl+P opened '$caption'"
