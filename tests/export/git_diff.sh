#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Readable diffs of project files in Git: with the .gitattributes line and the textconv
# the guide gives, `git diff` of two versions of a project shows the listing rows that
# changed. Usage: git_diff.sh CLI SAMPLE.qvl
set -euo pipefail
cli=$1 sample=$2
command -v git >/dev/null || { echo "git missing: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME=$work GIT_CONFIG_NOSYSTEM=1
git init -q repo && cd repo
git config user.name test && git config user.email test@example.org
echo '*.qvl diff=qvl' > .gitattributes
git config diff.qvl.textconv "$cli show --for-diff"
cp "$sample" plant.qvl
git add . && git commit -qm one
# The second version: the first entry's remark and the third input instead of the first.
"$cli" export plant.qvl --format json -o - |
  /usr/bin/python3 -c '
import json, sys
d = json.load(sys.stdin)
d["entries"][0]["bytes"] = "05 00 01 03 02"
d["entries"][0]["remark"] = "换成第3路"
json.dump(d, sys.stdout, ensure_ascii=False)' > next.json
"$cli" import-json next.json -o plant.qvl >/dev/null
diff=$(git diff plant.qvl)
echo "$diff"
fail=0
grep -q '^-1   输入  第1路输入  闭合       备注:中文备注$' <<<"$diff" || { echo "FAIL: old row"; fail=1; }
grep -q '^+1   输入  第3路输入  闭合       备注:换成第3路$' <<<"$diff" || { echo "FAIL: new row"; fail=1; }
[ "$(grep -c '^[-+][^-+]' <<<"$diff")" = 2 ] || { echo "FAIL: only the changed row differs"; fail=1; }
exit $fail
