// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Message boxes on a terminal: texts go to standard output, questions are answered by
// --yes or typed on standard input (y/n).
#include <iosfwd>

#include "platform/Prompter.h"

namespace iom::cli {

class TerminalPrompter : public Prompter {
 public:
  TerminalPrompter(std::ostream& out, std::istream& in, bool assume_yes);

  MsgAnswer Show(const MessageSpec& box) override;
  std::optional<std::string> AskOpenPath() override { return std::nullopt; }
  std::optional<std::string> AskSavePath() override { return std::nullopt; }

 private:
  std::ostream& m_out;
  std::istream& m_in;
  bool m_assume_yes;
};

}  // namespace iom::cli
