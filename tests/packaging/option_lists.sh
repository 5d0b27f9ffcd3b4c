#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A program's --help, its man page and its bash completion name the same options.
#   option_lists.sh PROGRAM NAME MAN_PAGE COMPLETION_FILE
# PROGRAM is the built program, NAME the name it is installed and completed under.
#  - --help: the options at the start of its option lines ("  --yes, -y   answer …");
#  - the man page: the options in the headings of its OPTIONS section;
#  - the completion: the words offered after NAME and a dash, which are the long options.
# Where the program takes --port, its completion offers COM names and the serial
# devices that are there, never a pattern that matched nothing: tried on this machine's
# /dev and, where a private mount namespace is possible, on a /dev made for the test.
# Exit 77 (skipped) without bash-completion.
set -euo pipefail
export LC_ALL=C
program=$1 name=$2 man_page=$3 completion=$4
bash_completion=/usr/share/bash-completion/bash_completion
[[ -r $bash_completion ]] || { echo "SKIPPED: bash-completion is not installed"; exit 77; }
status=0
fail() { echo "FAILED ($name): $*" >&2; status=1; }

# The option words of a text, one a line, sorted: -x and --word, not a dash inside a
# word or a number (packets-write, 5-9).
option_words() { grep -oE '(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*' | sed -E 's/^[^-]//' | sort -u; }

help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help)
from_help=$(sed -nE 's/^ +(-.*)$/\1/p' <<<"$help" | sed -E 's/  .*//' | option_words)

# groff: \- is a dash, \fB … \fP change the font.
from_man=$(awk '/^\.SH /{ options = ($0 == ".SH OPTIONS") } options && after_tp { print } { after_tp = ($0 == ".TP") }' \
             "$man_page" | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' | option_words)

# The words the completion offers for the command line WORDS… (the last one is completed).
complete_words() {
  bash --norc --noprofile -c '
    source "$1"; source "$2"; shift 2
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    function=$(complete -p "$1" | sed -E "s/.* -F ([^ ]+) .*/\1/")
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$bash_completion" "$completion" "$@"
}
from_completion=$(complete_words "$name" - | sort -u)
long_from_help=$(grep -- '^--' <<<"$from_help" || true)

if [[ -z $from_help ]]; then fail "--help lists no option"; fi
if [[ $from_help != "$from_man" ]]; then
  fail "--help and the man page differ:"$'\n'"$(diff <(echo "$from_help") <(echo "$from_man") | grep '^[<>]')"
fi
if [[ $long_from_help != "$from_completion" ]]; then
  fail "--help and the completion differ:"$'\n'"$(diff <(echo "$long_from_help") <(echo "$from_completion") | grep '^[<>]')"
fi

if grep -qx -- --port <<<"$from_help"; then
  # Every word offered is a COM name or a device that exists.
  while IFS= read -r word; do
    [[ -z $word || $word =~ ^COM[0-9]+$ || -e $word ]] || fail "--port offers '$word', which is not there"
  done < <(complete_words "$name" --port "")
  # In a /dev with serial ports of two kinds and no USB adapter: exactly those.
  if [[ $(id -u) -eq 0 ]] && unshare -m true 2>/dev/null; then
    offered=$(unshare -m bash -s -- "$bash_completion" "$completion" "$name" <<'INNER' | sort | tr '\n' ' '
set -euo pipefail
export LC_ALL=C
mount --make-rprivate /
mount -t tmpfs iomconf-test /dev
mknod -m 0666 /dev/null c 1 3
touch /dev/ttyS0 /dev/ttyS1 /dev/ttyACM0
bash --norc --noprofile -c '
  source "$1"; source "$2"
  COMP_WORDS=("$3" --port ""); COMP_CWORD=2; COMP_LINE="$3 --port "; COMP_POINT=${#COMP_LINE}
  function=$(complete -p "$3" | sed -E "s/.* -F ([^ ]+) .*/\1/")
  "$function" "$3" "" --port
  printf "%s\n" "${COMPREPLY[@]}"' _ "$@"
INNER
    )
    expected="/dev/ttyACM0 /dev/ttyS0 /dev/ttyS1 COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8 "
    [[ $offered == "$expected" ]] || fail "--port in a /dev with ttyS0, ttyS1, ttyACM0 offers: $offered"
  else
    echo "note: the completion of --port was tried on this machine's /dev only (no private mount namespace)"
  fi
fi

if ((status == 0)); then
  echo "$name: --help, the man page and the completion name the same options:" $from_help
fi
exit $status
