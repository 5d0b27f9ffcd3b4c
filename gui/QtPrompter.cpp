#include "QtPrompter.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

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

}  // namespace

QWidget* QtPrompter::Parent() const {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return m_owner.data();
}

MsgAnswer QtPrompter::Show(const MessageSpec& message) {
  QMessageBox box(Parent());
  box.setIcon(BoxIcon(message.icon));
  box.setWindowTitle(QString::fromStdString(message.caption));
  // Texts hold file paths and data: never read them as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(message.text));
  if (message.buttons == MsgButtons::Ok) {
    box.addButton(QString::fromUtf8(kOkText), QMessageBox::AcceptRole);
    box.exec();
    return MsgAnswer::Ok;
  }
  if (message.buttons == MsgButtons::SaveDiscardCancel) return AskSaveDiscardCancel(box);
  QPushButton* yes = box.addButton(QString::fromUtf8(kYesText), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QString::fromUtf8(kNoText), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  // Escape and the close box answer No: a question acts only on Yes.
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes ? MsgAnswer::Yes : MsgAnswer::No;
}

MsgAnswer QtPrompter::AskSaveDiscardCancel(QMessageBox& box) {
  QPushButton* save = box.addButton(QString::fromUtf8(kSaveText), QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(QString::fromUtf8(kDiscardText), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(QString::fromUtf8(kCancelText), QMessageBox::RejectRole);
  box.setDefaultButton(save);
  // Escape and the close box cancel: nothing is lost and nothing is closed.
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == save) return MsgAnswer::Save;
  if (box.clickedButton() == discard) return MsgAnswer::Discard;
  return MsgAnswer::Cancel;
}

std::optional<std::string> QtPrompter::AskPath(bool save) {
  if (m_directory.isEmpty()) m_directory = QDir::currentPath();
  QFileDialog dialog(Parent(), QString::fromUtf8(save ? "另存为" : "打开"), m_directory);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Any name may be typed; a file that cannot be read is refused by the reader, and
  // the save dialog asks before it overwrites the file of exactly the chosen name.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QString());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  m_directory = QFileInfo(chosen.front()).absolutePath();
  return QFile::encodeName(chosen.front()).toStdString();
}

std::optional<std::string> QtPrompter::AskOpenPath() { return AskPath(false); }
std::optional<std::string> QtPrompter::AskSavePath() { return AskPath(true); }

}  // namespace iom::gui
