// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every blocking interaction with the user goes through a Prompter: message boxes,
// Yes/No questions and file dialogs. The GUI shows Qt dialogs, the CLI uses the
// terminal, and tests script the answers and record every box.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Translate.h"

namespace iom {

// SaveDiscardCancel: 保存 / 不保存 / 取消, the question before unsaved work is left.
// RestoreDiscardLater: 恢复 / 放弃 / 以后再说, the offer of a recovery copy.
// OverwriteSaveAsCancel: 覆盖 / 另存为 / 取消, before a save replaces a file that has
// changed on disk since this window read or wrote it.
// The caption of the boxes that tell the user how something went.
constexpr const char* kNoticeCaption = N_("提示");

enum class MsgButtons { Ok, YesNo, SaveDiscardCancel, RestoreDiscardLater, OverwriteSaveAsCancel };
enum class MsgIcon { None, Information, Warning, Question, Stop };
// Dismissed: the program closed the box itself (BoxDismissal); nobody answered.
enum class MsgAnswer { Ok, Yes, No, Save, Discard, Cancel, Restore, Later, Overwrite, SaveAs, Dismissed };

// A question that the program takes back when what it asks about is over (whether to
// stop a transfer that has meanwhile ended). Dismiss() closes the box while it is open;
// a box not yet shown is not shown. Either way Show returns MsgAnswer::Dismissed, and
// the asker, which checks Dismissed() after Show, acts on no answer.
class BoxDismissal {
 public:
  void Dismiss() {
    if (m_dismissed) return;
    m_dismissed = true;
    if (m_close) m_close();
  }
  bool Dismissed() const { return m_dismissed; }
  // The prompter, while the box is open: how to close it (empty once it has closed).
  void SetCloser(std::function<void()> close) { m_close = std::move(close); }

 private:
  bool m_dismissed = false;
  std::function<void()> m_close;
};

struct MessageSpec {
  std::string text;
  std::string caption;
  MsgButtons buttons = MsgButtons::Ok;
  MsgIcon icon = MsgIcon::None;
  // The button Enter presses; none: 是, 保存, 恢复, or 另存为 (which keeps both files).
  std::optional<MsgAnswer> default_answer = std::nullopt;
  // A second, smaller text under the main one (what the question is about).
  std::string detail = {};
  // Set: the program may close the box itself (see BoxDismissal).
  std::shared_ptr<BoxDismissal> dismissal = nullptr;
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
