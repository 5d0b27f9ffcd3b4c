// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The boxes the link itself shows in a batch (the serial port's failed system calls):
// nobody is there to read them, so the last warning is kept for the target's report.
// The session's operations end with outcomes, which the worker reads as values.
#include <string>
#include <vector>

#include "platform/Prompter.h"

namespace iom::cli {

class BatchPrompter : public Prompter {
 public:
  MsgAnswer Show(const MessageSpec& box) override;
  std::optional<std::string> AskOpenPath() override { return std::nullopt; }
  std::optional<std::string> AskSavePath() override { return std::nullopt; }

  // A new target begins: forgets the boxes of the last one.
  void Clear();
  // The text of the last warning or stop box ("" when none).
  const std::string& LastFailure() const { return m_failure; }

 private:
  std::string m_failure;
};

}  // namespace iom::cli
