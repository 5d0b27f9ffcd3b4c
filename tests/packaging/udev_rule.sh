#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The udev rule for USB serial adapters reaches its uaccess tag.
#   udev_rule.sh RULE_FILE
# No adapter needs to be plugged in: the rule is tried by `udevadm test` on a tty
# device of this machine, once as it is shipped (no tag: the device is no listed
# adapter) and once in a copy whose first match line names one of that device's
# parents in place of the adapter (tagged). What is tested is the rule's structure:
# nothing before the match lines may jump over them for a real adapter's tty.
# It runs in a private mount namespace in which udev reads no rule but the one
# tried, and everything udev writes (/run/udev, /dev) stays inside.
# Exit 77 (skipped) where udevadm, a mount namespace or a suitable tty is missing.
set -euo pipefail
rule=${1:?usage: udev_rule.sh RULE_FILE}
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

udevadm=$(command -v udevadm || true)
[[ -n "$udevadm" ]] || skip "udevadm is not installed (Debian package udev)"
[[ $(id -u) -eq 0 ]] || skip "needs root for a private mount namespace (unshare -m)"
unshare -m true 2>/dev/null || skip "no private mount namespace here (unshare -m failed)"

# Every match line names the USB device by its subsystem, vendor and product, and tags.
matches=$(grep -c 'TAG+="uaccess"' "$rule" || true)
((matches > 0)) || fail "$rule has no line that tags"
while IFS= read -r line; do
  for key in 'SUBSYSTEMS=="usb"' 'ATTRS{idVendor}=="' 'ATTRS{idProduct}=="'; do
    [[ $line == *"$key"* ]] || fail "a match line lacks $key: $line"
  done
done < <(grep 'TAG+="uaccess"' "$rule")

# A value that can stand in a rule as it is: one word, no glob or quote characters.
stable_value() { [[ $1 =~ ^[A-Za-z0-9:._-]+$ ]]; }

# A tty device with a parent that has a subsystem and an attribute with such a value,
# and no USB device among its parents (so that the rule as shipped cannot tag it).
# Prints "DEVICE SUBSYSTEM KERNEL ATTRIBUTE VALUE".
find_device() {
  local tty dir parent name attr value found
  for tty in /sys/class/tty/*; do
    [[ -e $tty/device ]] || continue
    dir=$(readlink -f "$tty")
    found=""
    parent=$(dirname "$dir")
    while [[ $parent == /sys/devices/* ]]; do
      if [[ -L $parent/subsystem ]]; then
        name=$(basename "$(readlink -f "$parent/subsystem")")
        [[ $name == usb* ]] && { found=""; break; }
        if [[ -z $found ]]; then
          for attr in idVendor id vendor device modalias; do
            [[ -f $parent/$attr && -r $parent/$attr ]] || continue
            value=$(head -c 200 "$parent/$attr" 2>/dev/null | head -n 1) || continue
            if stable_value "$value"; then
              found="$name $(basename "$parent") $attr $value"
              break
            fi
          done
        fi
      fi
      parent=$(dirname "$parent")
    done
    if [[ -n $found ]]; then
      echo "$dir $found"
      return 0
    fi
  done
  return 1
}

read -r device subsystem kernel attribute value < <(find_device || true) ||
  skip "no tty device here has a parent with a plain attribute to match"
echo "device: $device"
echo "parent: SUBSYSTEMS==\"$subsystem\", KERNELS==\"$kernel\", ATTRS{$attribute}==\"$value\""

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$rule" "$work/shipped.rules"
# The first match line's parent match, rewritten for the device's parent: vendor and
# product become the parent's attribute and kernel name, all on that one parent.
awk -v sub_="$subsystem" -v attr="$attribute" -v val="$value" -v kern="$kernel" '
  !done && /TAG\+="uaccess"/ {
    sub(/SUBSYSTEMS=="usb"/, "SUBSYSTEMS==\"" sub_ "\"")
    sub(/ATTRS\{idVendor\}=="[^"]*"/, "ATTRS{" attr "}==\"" val "\"")
    sub(/ATTRS\{idProduct\}=="[^"]*"/, "KERNELS==\"" kern "\"")
    done = 1
  }
  { print }' "$rule" >"$work/rewritten.rules"
! cmp -s "$work/shipped.rules" "$work/rewritten.rules" || fail "the rewrite changed nothing"

# Runs `udevadm test` on the device with RULES as the only rules file; prints its
# output. /run and /dev are fresh in the namespace, the tty's node made again there.
udev_test() {
  local rules=$1
  local node major minor
  node=/dev/$(basename "$device")
  IFS=: read -r major minor <"$device/dev"
  unshare -m bash -s -- "$rules" "$node" "$major" "$minor" "$device" <<'INNER'
set -euo pipefail
rules=$1 node=$2 major=$3 minor=$4 device=$5
mount --make-rprivate /
for dir in /etc/udev/rules.d /usr/local/lib/udev/rules.d /usr/lib/udev/rules.d /lib/udev/rules.d; do
  [[ -d $dir ]] && mount -t tmpfs iomconf-test "$dir"
done
mount -t tmpfs iomconf-test /run
mount -t tmpfs iomconf-test /dev
mknod -m 0666 /dev/null c 1 3
mknod -m 0600 "$node" c "$major" "$minor"
cp "$rules" /etc/udev/rules.d/70-iomconf-serial.rules
udevadm test --action=add "$device" 2>&1
INNER
}

has_tag() { grep -qE '^TAGS=.*:uaccess:' <<<"$1"; }

shipped=$(udev_test "$work/shipped.rules") || fail "udevadm test failed:"$'\n'"$shipped"
if has_tag "$shipped"; then
  fail "the rule as shipped tags $device, which is no USB adapter"$'\n'"$shipped"
fi
rewritten=$(udev_test "$work/rewritten.rules") || fail "udevadm test failed:"$'\n'"$rewritten"
if ! has_tag "$rewritten"; then
  echo "$rewritten" >&2
  echo "-- rule tried:" >&2
  cat "$work/rewritten.rules" >&2
  fail "the rule does not reach its uaccess tag"
fi
echo "tagged uaccess by the rule's structure; not tagged by the rule as shipped"
