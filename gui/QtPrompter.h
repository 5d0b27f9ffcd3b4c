// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Prompter on Qt: modal message boxes with the exact text and caption and Chinese
// button texts, and the open and save file dialogs (projects, *.qvl, or any file).
#include <QPointer>
#include <QString>
#include <QWidget>

class QMessageBox;

#include "platform/Prompter.h"

namespace iom::gui {

class QtPrompter : public Prompter {
 public:
  // Boxes and file dialogs are centred over the modal dialog that is open, else over
  // the window the user works in (a window of its own such as the traffic monitor gets
  // the focus back when they close), else over `owner` (the main window) once it is
  // shown, else on the screen.
  explicit QtPrompter(QWidget* owner = nullptr) : m_owner(owner) {}
  void SetOwner(QWidget* owner) { m_owner = owner; }

  MsgAnswer Show(const MessageSpec& message) override;
  std::optional<std::string> AskOpenPath() override;
  std::optional<std::string> AskSavePath() override;
  std::optional<std::string> AskSaveTextPath() override;

  // The button texts.
  static constexpr const char* kOkText = N_("确定");
  static constexpr const char* kYesText = N_("是");
  static constexpr const char* kNoText = N_("否");
  static constexpr const char* kSaveText = N_("保存");
  static constexpr const char* kDiscardText = N_("不保存");
  static constexpr const char* kCancelText = N_("取消");
  static constexpr const char* kRestoreText = N_("恢复");
  static constexpr const char* kGiveUpText = N_("放弃");
  static constexpr const char* kLaterText = N_("以后再说");
  static constexpr const char* kOverwriteText = N_("覆盖");
  static constexpr const char* kSaveAsText = N_("另存为");

 private:
  QWidget* Parent() const;
  static MsgAnswer AskSaveDiscardCancel(QMessageBox& box, std::optional<MsgAnswer> default_answer);
  static MsgAnswer AskRestoreDiscardLater(QMessageBox& box);
  static MsgAnswer AskOverwriteSaveAsCancel(QMessageBox& box);
  static MsgAnswer Ask(QMessageBox& box, const MessageSpec& message);
  enum class PathKind { OpenProject, SaveProject, SaveText };
  std::optional<std::string> AskPath(PathKind kind);

  QPointer<QWidget> m_owner;
  QString m_directory;  // where the next file dialog opens; the current directory at first
};

}  // namespace iom::gui
