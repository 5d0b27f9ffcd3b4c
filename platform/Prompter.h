#pragma once
// Every blocking interaction with the user goes through a Prompter: message boxes,
// Yes/No questions and file dialogs. The GUI shows Qt dialogs, the CLI uses the
// terminal, and tests script the answers and record every box.
#include <optional>
#include <string>

namespace iom {

// SaveDiscardCancel: 保存 / 不保存 / 取消, the question before unsaved work is left.
enum class MsgButtons { Ok, YesNo, SaveDiscardCancel };
enum class MsgIcon { None, Information, Warning, Question, Stop };
enum class MsgAnswer { Ok, Yes, No, Save, Discard, Cancel };

struct MessageSpec {
  std::string text;
  std::string caption;
  MsgButtons buttons = MsgButtons::Ok;
  MsgIcon icon = MsgIcon::None;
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
  // Save, Discard or Cancel.
  MsgAnswer AskSaveChanges(const std::string& text, const std::string& caption) {
    return Show(MessageSpec{text, caption, MsgButtons::SaveDiscardCancel, MsgIcon::Question});
  }
};

}  // namespace iom
