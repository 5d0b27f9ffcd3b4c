#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window belongs to its menu entry: under X11 its class (WM_CLASS) is the entry's
# StartupWMClass, by which docks and task bars tie the two together.
#
#   window_class.sh IOMCONF DESKTOP_FILE PROJECT.qvl
source "$(dirname "$0")/../x11/session.sh"
iomconf=$1 desktop=$2 project=$3
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[[ -n "$wm_class" ]] || fail "$desktop names no StartupWMClass"
start_session "$iomconf" "$project"
xdotool search --class "^${wm_class}\$" | grep -qx "$main" ||
  fail "the window of $(basename "$iomconf") is not of the class $wm_class"
echo "PASS: the window of $(basename "$iomconf") is of the class $wm_class, as $(basename "$desktop") says"
