// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TerminalPrompter.h"

#include <istream>
#include <ostream>
#include <string>

namespace iom::cli {
namespace {

constexpr std::size_t kMaxAnswerBytes = 4096;

}  // namespace

TerminalPrompter::TerminalPrompter(std::ostream& out, std::istream& in, bool assume_yes)
    : m_out(out), m_in(in), m_assume_yes(assume_yes) {}

MsgAnswer TerminalPrompter::Show(const MessageSpec& box) {
  if (box.buttons == MsgButtons::Ok) {
    m_out << box.text << '\n' << std::flush;
    return MsgAnswer::Ok;
  }
  m_out << box.caption << ' ' << box.text;
  if (m_assume_yes) {
    m_out << " [y/n] y\n" << std::flush;
    return MsgAnswer::Yes;
  }
  m_out << " [y/n] " << std::flush;
  // The answer is the first character of a line; a longer line than anyone types is no
  // answer (and is not kept: the input may be endless, as /dev/zero is).
  std::string line;
  char c = 0;
  while (line.size() <= kMaxAnswerBytes && m_in.get(c) && c != '\n') line += c;
  const bool yes = line.size() <= kMaxAnswerBytes && !line.empty() && (line[0] == 'y' || line[0] == 'Y');
  if (!m_in) m_out << '\n';
  return yes ? MsgAnswer::Yes : MsgAnswer::No;
}

}  // namespace iom::cli
