#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copies that earlier windows left, as the next start shows them: two untitled copies
# from the same minute are offered one after the other (each box its own time to the
# second, entries and first rule), then one notice tells the copies not offered (one
# older than its project, one that does not read whole, set aside); 文件 ▸ 恢复副本…
# lists them all, Delete there deletes one after its question, and 打开 (Enter) opens
# another. The real configurator under a real X server, keys typed through XTEST.
#
#   recovery_copies.sh IOMCONF PROJECT.qvl
#
# With IOM_SCREENSHOT_DIR set, the offers, the notice and the list are saved there as
# recovery-offer-1.png, recovery-offer-2.png, recovery-notice.png, recovery-copies.png and
# recovery-opened.png.
source "$(dirname "$0")/session.sh"
export XDG_STATE_HOME="$work/state"
recovery="$XDG_STATE_HOME/iomconf/recovery"
shots=${IOM_SCREENSHOT_DIR:-}
iomconf=$(realpath "$1")

gone() { ! kill -0 "$1" 2>/dev/null; }
shoot() {
  [[ -n "$shots" ]] || return 0
  command -v import >/dev/null || { echo "no picture $1: ImageMagick's import is not installed" >&2; return 0; }
  import -window root "$shots/$1.png"
}
# The configurator's visible windows, whatever they are.
windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null || true; }
one_window() { [[ -n "$(windows)" ]]; }
gone_window() { ! windows | grep -qx "$1"; }
# A box over the list (its question).
question_over() { [[ -n "$(windows | grep -vx "$main" | grep -vx "$1")" ]]; }
planted_gone() { [[ ! -e "$recovery/$1.qvl" && ! -e "$recovery/$1.ini" ]]; }

# A copy as a window leaves it: the project's bytes and, beside them, its project, time,
# entries, size and hash. $1 id, $2 the copy's bytes (a file), $3 project, $4 time.
plant() {
  local bytes sha
  cp "$2" "$recovery/$1.qvl"
  bytes=$(stat -c %s "$2")
  sha=$(sha256sum <"$2" | cut -d' ' -f1)
  printf '[recovery]\r\nproject=%s\r\nsaved=%s\r\nentries=%s\r\nbytes=%s\r\nsha256=%s\r\n' \
    "$3" "$4" "$(entries_in "$2")" "$bytes" "$sha" >"$recovery/$1.ini"
}

# A display and a window manager (the first window only brings them up).
start_session "$1" "$2"
kill -9 "$app"
wait_until gone "$app" || fail "the first window did not go"

mkdir -p "$recovery"
chmod 700 "$recovery"
minute=$(($(date +%s) / 60 * 60 - 3600))
shorter="$work/shorter.qvl"
sed 's/^num=[0-9]*/num=2/' "$work/p.qvl" >"$shorter"
plant 1-1-0 "$work/p.qvl" "" $((minute + 10))
plant 1-1-1 "$shorter" "" $((minute + 17))
plant 1-1-2 "$work/p.qvl" "$work/p.qvl" $((minute - 60))  # older than the project
plant 1-1-3 "$work/p.qvl" "" $((minute + 30))
head -c 100 "$work/p.qvl" >"$recovery/1-1-3.qvl"  # cut short

(cd "$work" && exec env -u QT_QPA_PLATFORM LANG=C.UTF-8 "$iomconf") >"$work/app2.log" 2>&1 &
app=$!
pids+=("$app")

# The two offers, oldest first, each in a box of its own before the main window.
for n in 1 2; do
  wait_until one_window || fail "no offer $n: $(cat "$work/app2.log")"
  box=$(windows | head -n1)
  [[ $(xdotool getwindowname "$box") == iomconf* ]] || fail "offer $n is '$(xdotool getwindowname "$box")'"
  focus_window "$box"
  shoot "recovery-offer-$n"
  xdotool key Escape  # 以后再说
  wait_until gone_window "$box" || fail "offer $n stayed open"
done
# The notice of the two not offered.
wait_until one_window || fail "no notice"
box=$(windows | head -n1)
focus_window "$box"
shoot recovery-notice
xdotool key Return
[[ -f "$recovery/damaged/1-1-3.qvl" && ! -e "$recovery/1-1-3.qvl" ]] || fail "the cut copy was not set aside"

main=$(timeout "$hang" xdotool search --sync --onlyvisible --name 'p\.qvl$' | head -n1) ||
  fail "no main window after the offers: $(xdotool search --onlyvisible --pid "$app" getwindowname %@ 2>&1)"
focus_window "$main"

# 文件 ▸ 恢复副本…: the item below 另存, reached from the last item (退出) upwards:
# 打印预览, 打印…, 导出, 导入, 恢复副本….
point_at 10 5
xdotool click 1
wait_until some_box || fail "the file menu did not open"
xdotool key Up Up Up Up Up Up Return
list=$(timeout "$hang" xdotool search --sync --onlyvisible --name '^恢复副本$' | head -n1) ||
  fail "no list of copies: $(xdotool search --onlyvisible --pid "$app" getwindowname %@ 2>&1)"
focus_window "$list"
shoot recovery-copies

# Delete: the first row (the oldest: the copy older than its project), after its question.
xdotool key Delete
wait_until question_over "$list" || fail "no question before the delete"
question=$(windows | grep -vx "$main" | grep -vx "$list" | head -n1)
focus_window "$question"
xdotool key Return  # 是
wait_until gone_window "$question" || fail "the question stayed open"
wait_until planted_gone 1-1-2 || fail "the copy was not deleted: $(ls "$recovery")"
[[ -f "$recovery/1-1-0.qvl" && -f "$recovery/1-1-1.qvl" ]] || fail "another copy went too: $(ls "$recovery")"

# 打开 (Enter): the next row, the first untitled copy, opens as untitled work.
focus_window "$list"
xdotool key Return
wait_until gone_window "$list" || fail "the list stayed open"
timeout "$hang" xdotool search --sync --onlyvisible --name '\*$' >/dev/null ||
  fail "the opened copy is not shown as modified: $(xdotool getwindowname "$main")"
[[ $(xdotool getwindowname "$main") != *p.qvl* ]] || fail "the untitled copy took the project's name"
shoot recovery-opened
echo "PASS: two copies of a minute offered apart, the others told and listed, one deleted, one opened"
