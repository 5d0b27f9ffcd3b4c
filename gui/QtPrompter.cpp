// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtPrompter.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace iom::gui {
namespace {

QMessageBox::Icon BoxIcon(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Stop: return QMessageBox::Critical;
    case MsgIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

// Name filters of the file dialogs: projects first, and any file.
constexpr const char* kProjectFilter = N_("工程文件 (*.qvl)");
constexpr const char* kTextFilter = N_("文本文件 (*.txt)");
constexpr const char* kAnyFileFilter = N_("所有文件 (*)");
// Room beside a box's caption for the title bar's icon and buttons, which the window
// manager draws and the toolkit cannot measure.
constexpr int kTitleBarChrome = 150;

// Makes a box wide enough for its caption: a short text gives a narrow box, whose title
// bar would cut the caption ("注意：" shown as "…").
void FitCaption(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  QFont title_font = box.font();
  title_font.setBold(true);
  const int width = QFontMetrics(title_font).horizontalAdvance(box.windowTitle()) + kTitleBarChrome;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                grid->columnCount());
}

}  // namespace

// Over the modal dialog that is open, else over the main window once it is shown. A box
// shown before the window appears (start-up's) has no parent, so it is centred on the
// screen rather than over a window that is not there yet.
QWidget* QtPrompter::Parent() const {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow(); active != nullptr && active->isVisible()) return active;
  if (m_owner && m_owner->isVisible()) return m_owner.data();
  return nullptr;
}

MsgAnswer QtPrompter::Show(const MessageSpec& message) {
  QMessageBox box(Parent());
  box.setIcon(BoxIcon(message.icon));
  box.setWindowTitle(QString::fromStdString(message.caption));
  // Texts hold file paths and data: never read them as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(message.text));
  if (!message.detail.empty()) box.setInformativeText(QString::fromStdString(message.detail));
  FitCaption(box);
  const std::shared_ptr<BoxDismissal>& dismissal = message.dismissal;
  if (dismissal && dismissal->Dismissed()) return MsgAnswer::Dismissed;
  // While the box is open the program may close it (what it asks about is over): it
  // runs then inside the box's event loop, which the close ends.
  if (dismissal) dismissal->SetCloser([&box] { box.done(QDialog::Rejected); });
  const MsgAnswer answer = Ask(box, message);
  if (dismissal) {
    dismissal->SetCloser({});
    // A box closed after the program took the question back: nobody answered it.
    if (dismissal->Dismissed()) return MsgAnswer::Dismissed;
  }
  return answer;
}

MsgAnswer QtPrompter::Ask(QMessageBox& box, const MessageSpec& message) {
  switch (message.buttons) {
    case MsgButtons::Ok:
      box.addButton(QString::fromUtf8(Tr(kOkText)), QMessageBox::AcceptRole);
      box.exec();
      return MsgAnswer::Ok;
    case MsgButtons::SaveDiscardCancel: return AskSaveDiscardCancel(box, message.default_answer);
    case MsgButtons::RestoreDiscardLater: return AskRestoreDiscardLater(box);
    case MsgButtons::OverwriteSaveAsCancel: return AskOverwriteSaveAsCancel(box);
    case MsgButtons::YesNo: break;
  }
  QPushButton* yes = box.addButton(QString::fromUtf8(Tr(kYesText)), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QString::fromUtf8(Tr(kNoText)), QMessageBox::NoRole);
  box.setDefaultButton(message.default_answer == MsgAnswer::No ? no : yes);
  // Escape and the close box answer No: a question acts only on Yes.
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes ? MsgAnswer::Yes : MsgAnswer::No;
}

MsgAnswer QtPrompter::AskOverwriteSaveAsCancel(QMessageBox& box) {
  QPushButton* overwrite = box.addButton(QString::fromUtf8(Tr(kOverwriteText)), QMessageBox::DestructiveRole);
  QPushButton* save_as = box.addButton(QString::fromUtf8(Tr(kSaveAsText)), QMessageBox::AcceptRole);
  QPushButton* cancel = box.addButton(QString::fromUtf8(Tr(kCancelText)), QMessageBox::RejectRole);
  // Enter keeps both files (另存为 asks for a name); only 覆盖 replaces the other's work.
  box.setDefaultButton(save_as);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == overwrite) return MsgAnswer::Overwrite;
  if (box.clickedButton() == save_as) return MsgAnswer::SaveAs;
  return MsgAnswer::Cancel;
}

MsgAnswer QtPrompter::AskSaveDiscardCancel(QMessageBox& box, std::optional<MsgAnswer> default_answer) {
  QPushButton* save = box.addButton(QString::fromUtf8(Tr(kSaveText)), QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(QString::fromUtf8(Tr(kDiscardText)), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(QString::fromUtf8(Tr(kCancelText)), QMessageBox::RejectRole);
  // Enter saves unless the logic chose otherwise (a change the user did not make by
  // hand is not written over a file by a stray Enter).
  const MsgAnswer enter = default_answer.value_or(MsgAnswer::Save);
  box.setDefaultButton(enter == MsgAnswer::Cancel ? cancel : enter == MsgAnswer::Discard ? discard : save);
  // Escape and the close box cancel: nothing is lost and nothing is closed.
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == save) return MsgAnswer::Save;
  if (box.clickedButton() == discard) return MsgAnswer::Discard;
  return MsgAnswer::Cancel;
}

MsgAnswer QtPrompter::AskRestoreDiscardLater(QMessageBox& box) {
  QPushButton* restore = box.addButton(QString::fromUtf8(Tr(kRestoreText)), QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(QString::fromUtf8(Tr(kGiveUpText)), QMessageBox::DestructiveRole);
  QPushButton* later = box.addButton(QString::fromUtf8(Tr(kLaterText)), QMessageBox::RejectRole);
  // Enter restores and Escape puts it off: neither loses the copy.
  box.setDefaultButton(restore);
  box.setEscapeButton(later);
  box.exec();
  if (box.clickedButton() == restore) return MsgAnswer::Restore;
  if (box.clickedButton() == discard) return MsgAnswer::Discard;
  return MsgAnswer::Later;
}

std::optional<std::string> QtPrompter::AskPath(PathKind kind) {
  if (m_directory.isEmpty()) m_directory = QDir::currentPath();
  const bool save = kind != PathKind::OpenProject;
  QFileDialog dialog(Parent(), QString::fromUtf8(save ? Tr("另存为") : Tr("打开")), m_directory);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Any name may be typed; a file that cannot be read is refused by the reader, and
  // the save dialog asks before it overwrites the file of exactly the chosen name.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QString());
  dialog.setNameFilters({QString::fromUtf8(Tr(kind == PathKind::SaveText ? kTextFilter : kProjectFilter)),
                         QString::fromUtf8(Tr(kAnyFileFilter))});
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  m_directory = QFileInfo(chosen.front()).absolutePath();
  return QFile::encodeName(chosen.front()).toStdString();
}

std::optional<std::string> QtPrompter::AskOpenPath() { return AskPath(PathKind::OpenProject); }
std::optional<std::string> QtPrompter::AskSavePath() { return AskPath(PathKind::SaveProject); }
std::optional<std::string> QtPrompter::AskSaveTextPath() { return AskPath(PathKind::SaveText); }

}  // namespace iom::gui
