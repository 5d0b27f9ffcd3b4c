#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a program answers before it does anything, with no display at all (DISPLAY,
# WAYLAND_DISPLAY and QT_QPA_PLATFORM unset):
#   program_start.sh PROGRAM NAME [window|window-serial]
#  - --help: the options on stdout, exit 0;
#  - --version: "NAME VERSION …" first, then the licence, exit 0;
#  - --help and --version whose text cannot be written (standard output on /dev/full):
#    said on stderr, not exit 0;
#  - a wrong option: named on stderr, exit 2 — also among the toolkit's own options for
#    the windows, whose other checks follow the table below;
#  - options written --name=value as well as --name value: taken, and a flag given a value
#    is refused naming it.
set -euo pipefail
program=$1 name=$2 kind=${3:-}
status=0
fail() { echo "FAILED ($name): $*" >&2; status=1; }

# Runs the program without a display; sets out, err, code.
run() {
  local files
  files=$(mktemp -d)
  code=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${run_env:-} "$program" "$@" \
    >"$files/out" 2>"$files/err" </dev/null || code=$?
  out=$(cat "$files/out") err=$(cat "$files/err")
  rm -rf "$files"
}

run --help
[[ $code -eq 0 && $out == *--version* && -z $err ]] || fail "--help: exit $code, stderr: $err"
run --version
first_line=${out%%$'\n'*}
[[ $code -eq 0 && $first_line =~ ^$name\ [0-9]+\.[0-9]+\.[0-9]+ ]] || fail "--version: exit $code: $out"
[[ $out == *GPL-3.0-or-later* ]] || fail "--version does not name the licence: $out"
for option in --help --version; do
  code=0
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$option" 2>&1 >/dev/full </dev/null) || code=$?
  [[ $code -ne 0 && -n $err ]] || fail "$option >/dev/full: exit $code, stderr: $err"
done
run --bogus
[[ $code -eq 2 && $err == *--bogus* ]] || fail "--bogus: exit $code, stderr: $err"
run --version=1
[[ $code -eq 2 && $err == *--version* ]] || fail "--version=1: exit $code, stderr: $err"
# Options with values, in the --name=value form: the exit status and the text it needs.
case $name in
  iomconf-cli) with_values=("--settings=s.ini --timeout=2 --version|0|" "--timeout=0 --version|2|--timeout") ;;
  iomsim) with_values=("--tcp=0 --delay=5 --version|0|" "--tcp=65536 --version|2|--tcp") ;;
  *) with_values=("--settings=s.ini a.qvl|1|no display") ;;
esac
for c in "${with_values[@]}"; do
  IFS='|' read -r args expected_code expected_err <<<"$c"
  # shellcheck disable=SC2086  # the arguments are words
  run $args
  [[ $code -eq $expected_code && $err == *"$expected_err"* ]] || fail "$args: exit $code, stderr: $err"
done

if [[ $kind == window* ]]; then
  # ARGS | the exit status | a part of stderr
  cases=(
    "-style fusion --bogus|2|--bogus"
    "--settings|2|--settings"
    "a.qvl b.qvl|2|b.qvl"
    "-reverse -style=fusion -widgetcount|1|no display"
    "a.qvl|1|no display"
  )
  if [[ $kind == window-serial ]]; then
    cases+=("--lan 127.0.0.1:8080|2|--lan")
  else
    cases+=("--lan 127.0.0.1:99999|2|--lan" "--lan 127.0.0.1:8080|1|no display")
  fi
  for c in "${cases[@]}"; do
    IFS='|' read -r args expected_code expected_err <<<"$c"
    # shellcheck disable=SC2086  # the arguments are words
    run $args
    [[ $code -eq $expected_code && $err == *"$expected_err"* ]] ||
      fail "$args: exit $code (not $expected_code), stderr: $err"
  done
  # Under Wayland alone without the toolkit's Wayland platform: said, not aborted.
  plugins=$(find /usr/lib/*/qt6/plugins/platforms -name 'libqwayland*' 2>/dev/null | head -n 1)
  if [[ -z $plugins ]]; then
    run_env="WAYLAND_DISPLAY=iomconf-test-no-such-display" run a.qvl
    [[ $code -eq 1 && $err == *qt6-wayland* ]] || fail "Wayland alone: exit $code, stderr: $err"
  else
    echo "note: the toolkit's Wayland platform is installed; Wayland alone was not tried"
  fi
fi

if ((status == 0)); then echo "$name answers --help, --version and wrong options without a display"; fi
exit $status
