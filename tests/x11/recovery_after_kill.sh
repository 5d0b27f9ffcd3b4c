#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A window killed with unsaved work (kill -9) leaves its recovery copy, and the next
# start offers it: 恢复 (Enter) opens the work again as modified, and a save takes the
# copy away. The real configurator under a real X server, keys typed through XTEST.
#
#   recovery_after_kill.sh IOMCONF PROJECT.qvl
#
# Every wait is for a condition, bounded by a deadline; the copy comes within the
# 30 seconds of the keeper's interval.
source "$(dirname "$0")/session.sh"
export XDG_STATE_HOME="$work/state"
recovery="$XDG_STATE_HOME/iomconf/recovery"

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local seconds=$1 end
  shift
  end=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.2
  done
}
copies() { compgen -G "$recovery/*.ini" >/dev/null; }
no_copies() { ! compgen -G "$recovery/*.qvl" >/dev/null && ! compgen -G "$recovery/*.ini" >/dev/null; }
gone() { ! kill -0 "$1" 2>/dev/null; }

start_session "$1" "$2"
original=$(md5sum <"$work/p.qvl")

# A change: the first entry moved down (Alt+Down); the title gets its mark.
point_at $((w / 2)) $((h - 60))
xdotool click 1
xdotool key Home alt+Down
timeout 20 xdotool search --sync --onlyvisible --name 'p\.qvl\*$' >/dev/null || fail "the move left no modified mark"
wait_for 60 copies || fail "no recovery copy within 60 seconds: $(ls -la "$recovery" 2>&1)"

kill -9 "$app"
wait_for 20 gone "$app" || fail "the window did not die"
copies || fail "the killed window's copy has gone"
[[ $(md5sum <"$work/p.qvl") == "$original" ]] || fail "the project changed without a save"

# The next start offers the copy, in a box of its own before the main window.
(cd "$work" && exec env -u QT_QPA_PLATFORM LANG=C.UTF-8 "$(realpath "$1")") >"$work/app2.log" 2>&1 &
app=$!
pids+=("$app")
box=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" | head -n1) || fail "no offer of the copy"
[[ $(xdotool getwindowname "$box") == iomconf* ]] || fail "the offer's caption is $(xdotool getwindowname "$box")"
xdotool windowactivate --sync "$box"
# With IOM_SCREENSHOT_DIR set, the offer is saved there (its time, entries and first
# difference from the project as shown).
if [[ -n "${IOM_SCREENSHOT_DIR:-}" ]] && command -v import >/dev/null; then
  import -window root "$IOM_SCREENSHOT_DIR/recovery-after-kill.png"
fi
xdotool key Return
main=$(timeout 20 xdotool search --sync --onlyvisible --name 'p\.qvl\*$' | head -n1) ||
  fail "the restored work is not shown as modified: $(xdotool search --onlyvisible --pid "$app" getwindowname %@ 2>&1)"

save_project
wait_for 20 no_copies || fail "the copy is still there after the save: $(ls -la "$recovery")"
echo "PASS: the killed window's copy was offered, restored and saved"
