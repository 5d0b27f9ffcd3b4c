#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The message catalogues are complete and sound:
#   - po/iomconf.pot holds the texts the sources hold now (scripts/update-po --check);
#   - every po/LANG.po has every text of the template, translated, none fuzzy, with the
#     same %u/%s/%d/%zu as its source (msgfmt --check-format);
#   - no translation is the Chinese text copied (msginit copies the source texts for
#     English): a translation with a Chinese character is named.
# Skipped (77) where gettext's tools are missing.
set -euo pipefail
root=$1
for tool in xgettext msgfmt msgcmp msgcat; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (Debian package gettext)"; exit 77; }
done
cd "$root"
status=0
scripts/update-po --check || status=1
export LC_ALL=C.UTF-8
for po in po/*.po; do
  stats=$(msgfmt --check-format --statistics -o /dev/null "$po" 2>&1) || { echo "$stats"; status=1; continue; }
  if [[ "$stats" == *fuzzy* || "$stats" == *untranslated* ]]; then
    echo "$po: $stats (every text needs its translation, without the fuzzy mark)"
    status=1
  fi
  msgcmp "$po" po/iomconf.pot || { echo "$po: texts of the template missing (run scripts/update-po)"; status=1; }
  [[ "$(basename "$po")" == zh* ]] && continue
  copied=$(msgcat --no-wrap "$po" | python3 -c '
import re, sys
for line in sys.stdin:
    if line.startswith("msgstr") and re.search("[\u4e00-\u9fff]", line):
        print("  " + line.rstrip())
')
  if [[ -n "$copied" ]]; then
    echo "$po: translations with Chinese characters (copied from the source?):"
    echo "$copied"
    status=1
  fi
done
exit $status
