// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every blocking interaction with the user goes through a Prompter: message boxes,
// Yes/No questions and file dialogs. The GUI shows Qt dialogs, the CLI uses the
// terminal, and tests script the answers and record every box.
#include <optional>
#include <string>

#include "platform/Translate.h"

namespace iom {

// SaveDiscardCancel: 保存 / 不保存 / 取消, the question before unsaved work is left.
// RestoreDiscardLater: 恢复 / 放弃 / 以后再说, the offer of a recovery copy.
// The caption of the boxes that tell the user how something went.
constexpr const char* kNoticeCaption = N_("提示");

enum class MsgButtons { Ok, YesNo, SaveDiscardCancel, RestoreDiscardLater };
enum class MsgIcon { None, Information, Warning, Question, Stop };
enum class MsgAnswer { Ok, Yes, No, Save, Discard, Cancel, Restore, Later };

struct MessageSpec {
  std::string text;
  std::string caption;
  MsgButtons buttons = MsgButtons::Ok;
  MsgIcon icon = MsgIcon::None;
  // The button Enter presses; none: the first of the buttons (是, 保存, 恢复).
  std::optional<MsgAnswer> default_answer = std::nullopt;
  // A second, smaller text under the main one (what the question is about).
  std::string detail = {};
};

class Prompter {
 public:
  virtual ~Prompter() = default;

  // Shows a modal message box and returns the button the user pressed.
  virtual MsgAnswer Show(const MessageSpec& box) = 0;

  // Open-file dialog (projects or any file; no default extension). nullopt on Cancel.
  virtual std::optional<std::string> AskOpenPath() = 0;

  // Save-file dialog (projects or any file; no default extension; asks before
  // overwriting a file of exactly the chosen name). nullopt on Cancel.
  virtual std::optional<std::string> AskSavePath() = 0;

  // Save-file dialog for a text file (*.txt, or any file). nullopt on Cancel.
  virtual std::optional<std::string> AskSaveTextPath() { return AskSavePath(); }

  MsgAnswer Message(const std::string& text, const std::string& caption,
                    MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None) {
    return Show(MessageSpec{text, caption, buttons, icon});
  }
  bool AskYesNo(const std::string& text, const std::string& caption) {
    return Show(MessageSpec{text, caption, MsgButtons::YesNo, MsgIcon::Question}) == MsgAnswer::Yes;
  }
  // Save, Discard or Cancel; Enter presses `default_answer` (保存 unless told).
  MsgAnswer AskSaveChanges(const std::string& text, const std::string& caption,
                           MsgAnswer default_answer = MsgAnswer::Save) {
    return Show(MessageSpec{text, caption, MsgButtons::SaveDiscardCancel, MsgIcon::Question, default_answer});
  }
};

}  // namespace iom
