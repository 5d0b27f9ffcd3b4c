# SPDX-License-Identifier: GPL-3.0-or-later
# Turns CHANGELOG.md into the Debian changelog the package installs as
# /usr/share/doc/iomconf/changelog.gz (the form dpkg-parsechangelog and lintian read):
#   awk -v package=iomconf -v maintainer="NAME <MAIL>" -f debian-changelog.awk CHANGELOG.md
# "## VERSION (YYYY-MM-DD)" starts an entry, "### Group" a group of items, "- " an item;
# an item's further lines start with two blanks. Text before the first entry is left out.
# Fails (exit 1) on a heading or a line it cannot place, so that nothing is lost.

function fail(message) {
  printf "CHANGELOG.md:%d: %s\n", NR, message > "/dev/stderr"
  failed = 1
  exit 1
}

function close_entry() {
  if (!in_entry) return
  printf "\n -- %s  %s\n", maintainer, entry_date
  in_entry = 0
}

# RFC 2822 date of a day at midnight UTC, with its right day of the week.
function rfc2822(day,    command, result) {
  command = "date -u -R -d '" day " 00:00:00'"
  if ((command | getline result) <= 0) fail("cannot read the date " day)
  close(command)
  return result
}

/^## / {
  if (!match($0, /^## [0-9][0-9A-Za-z.+~-]* \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/))
    fail("a version heading reads '## VERSION (YYYY-MM-DD)'")
  close_entry()
  if (entries > 0) print ""
  version = $2
  day = substr($3, 2, 10)
  printf "%s (%s) unstable; urgency=medium\n", package, version
  entry_date = rfc2822(day)
  in_entry = 1
  entries++
  group = 0
  next
}

!in_entry { next }

/^### / {
  print ""
  printf "  * %s:\n", substr($0, 5)
  group = 1
  next
}

/^- / {
  if (!group) print ""
  printf "%s%s %s\n", group ? "    " : "  ", group ? "-" : "*", substr($0, 3)
  item = 1
  next
}

/^  [^ ]/ {
  if (!item) fail("a continued line outside an item")
  printf "%s%s\n", group ? "    " : "  ", $0
  next
}

/^$/ { item = 0; next }

{ fail("a line that is no heading, item or continued item") }

END {
  if (failed) exit 1
  if (!entries) {
    printf "CHANGELOG.md: no '## VERSION (DATE)' heading\n" > "/dev/stderr"
    exit 1
  }
  close_entry()
}
