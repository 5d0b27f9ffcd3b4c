// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Prompter for tests: records every box and answers from a script.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Prompter.h"

namespace iom::test {

class ScriptedPrompter : public Prompter {
 public:
  MsgAnswer Show(const MessageSpec& box) override;
  std::optional<std::string> AskOpenPath() override;
  std::optional<std::string> AskSavePath() override;
  // Takes its answer from save_paths too, and counts the question.
  std::optional<std::string> AskSaveTextPath() override;
  int text_save_questions = 0;

  // Answers for Yes/No questions, used in order; when none is left the answer is
  // `default_answer`.
  std::deque<MsgAnswer> answers;
  MsgAnswer default_answer = MsgAnswer::Yes;
  // The answer to the unsaved-changes question when none is scripted.
  MsgAnswer default_save_answer = MsgAnswer::Discard;
  // The answer to the offer of a recovery copy when none is scripted.
  MsgAnswer default_recovery_answer = MsgAnswer::Later;
  // The answer to 覆盖 / 另存为 / 取消 when none is scripted.
  MsgAnswer default_overwrite_answer = MsgAnswer::Cancel;
  // Runs while a box is open, before it is answered: what happens meanwhile (a transfer
  // that ends and takes the question back).
  std::function<void(const MessageSpec&)> while_open;
  // Paths returned by the file dialogs, in order; nullopt (Cancel) when none is left.
  std::deque<std::optional<std::string>> open_paths;
  std::deque<std::optional<std::string>> save_paths;

  std::vector<MessageSpec> shown;

  // Text of every box shown, in order.
  std::vector<std::string> Texts() const;
  // Forgets what was shown.
  void ClearShown() { shown.clear(); }
};

}  // namespace iom::test
