#pragma once
// The message boxes of one link in a batch: nobody is there to read them, so they are
// kept for the target's report, and every question is answered yes (the batch asked
// its one question before it began).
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
  // The text of the last box, and of the last warning or stop box ("" when none).
  const std::string& LastText() const { return m_last; }
  const std::string& LastFailure() const { return m_failure; }

 private:
  std::string m_last;
  std::string m_failure;
};

}  // namespace iom::cli
