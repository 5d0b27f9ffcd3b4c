// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScriptedPrompter.h"

namespace iom::test {

// Plays the user's side of message boxes and file dialogs from queues that a test fills
// beforehand. Show records the box, runs the while_open hook and only then picks an answer; the
// path questions pop their own queues and cancel when these are empty. A box with only an Ok
// button returns before the queue is touched, so answers must hold no entry for it.
MsgAnswer ScriptedPrompter::Show(const MessageSpec& box) {
  // A box taken back before it came is not shown.
  if (box.dismissal && box.dismissal->Dismissed()) return MsgAnswer::Dismissed;
  shown.push_back(box);
  if (while_open) while_open(box);
  // The hook may have dismissed the box; it then stays in shown but uses up no scripted answer.
  if (box.dismissal && box.dismissal->Dismissed()) return MsgAnswer::Dismissed;
  if (box.buttons == MsgButtons::Ok) return MsgAnswer::Ok;
  if (answers.empty()) {
    if (box.buttons == MsgButtons::SaveDiscardCancel) return default_save_answer;
    if (box.buttons == MsgButtons::RestoreDiscardLater) return default_recovery_answer;
    if (box.buttons == MsgButtons::OverwriteSaveAsCancel) return default_overwrite_answer;
    return default_answer;
  }
  MsgAnswer a = answers.front();
  answers.pop_front();
  return a;
}

std::optional<std::string> ScriptedPrompter::AskOpenPath() {
  if (open_paths.empty()) return std::nullopt;
  auto p = open_paths.front();
  open_paths.pop_front();
  return p;
}

std::optional<std::string> ScriptedPrompter::AskSavePath() {
  if (save_paths.empty()) return std::nullopt;
  auto p = save_paths.front();
  save_paths.pop_front();
  return p;
}

std::optional<std::string> ScriptedPrompter::AskSaveTextPath() {
  ++text_save_questions;
  return AskSavePath();
}

std::vector<std::string> ScriptedPrompter::Texts() const {
  std::vector<std::string> texts;
  for (const auto& s : shown) texts.push_back(s.text);
  return texts;
}

}  // namespace iom::test
