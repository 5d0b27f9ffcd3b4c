// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's project file commands: New, Open, Save, Save as, the imports and
// the recent files, and the question before unsaved work is left.
#include <filesystem>
#include <system_error>

#include "app/MainWindow.h"

#include "app/LinkPreferences.h"
#include "app/LinkSupervisor.h"
#include "app/RecentFiles.h"
#include "app/ProjectFile.h"
#include "platform/Translate.h"

namespace iom {
namespace {

constexpr const char* kSaveChangesQuestion = N_("当前工程已修改，是否保存？");
constexpr const char* kMissingFile = N_("文件不存在：\n");
constexpr const char* kStopTransferQuestion = N_("正在与模块通信，是否中止？");
constexpr const char* kChangedOnDiskQuestion = N_("文件已被其他程序修改。是否覆盖？");
constexpr const char* kReloadQuestion = N_("文件已被其他程序修改。是否重新载入？");

}  // namespace

bool MainWindow::ConfirmDiscard() {
  if (!AskAboutUnsavedWork()) return false;
  // The project is left: a read from the module still running would land in the next.
  StopWindowRead();
  return true;
}

bool MainWindow::AskAboutUnsavedWork() {
  if (!m_document.IsModified() || m_document.LeavingAccepted()) return true;
  // Enter saves only work the user made by hand: a read from the module (or a recovered
  // copy) is not written over the file by a stray Enter.
  const MsgAnswer enter = m_document.History().ChangedByHandOnly() ? MsgAnswer::Save : MsgAnswer::Cancel;
  switch (m_prompter.AskSaveChanges(Tr(kSaveChangesQuestion), Caption(), enter)) {
    case MsgAnswer::Save: return Save();
    case MsgAnswer::Discard:
      m_document.GiveUpWork();
      DiscardRecoveryCopy();
      return true;
    default: return false;
  }
}

// The question is taken back when the transfer ends while it is open: the user then
// reads how the transfer ended, and the command that asked does not go on (it was
// answered by nobody); given again, it asks no more.
bool MainWindow::ConfirmStopTransfer() {
  if (!m_session.TransferRunning()) return true;
  MessageSpec question{Tr(kStopTransferQuestion), Caption(), MsgButtons::YesNo, MsgIcon::Question};
  question.dismissal = std::make_shared<BoxDismissal>();
  m_stop_question = question.dismissal;
  const MsgAnswer answer = m_prompter.Show(question);
  m_stop_question.reset();
  if (question.dismissal->Dismissed() || answer != MsgAnswer::Yes) return false;
  // A write that is stopped says that the module now holds part of the program.
  m_session.StopOperation();
  return true;
}

void MainWindow::TakeBackStopQuestion() {
  if (m_stop_question && !m_session.TransferRunning()) m_stop_question->Dismiss();
}

bool MainWindow::RequestClose() {
  if (!ConfirmStopTransfer() || !ConfirmDiscard()) return false;
  Shutdown();
  return true;
}

bool MainWindow::OnSessionEnding() {
  if (!ConfirmStopTransfer() || !ConfirmDiscard()) return false;
  m_document.AcceptLeaving();
  return true;
}

void MainWindow::OnNew() {
  if (!ConfirmStopTransfer() || !ConfirmDiscard()) return;
  m_document.Clear();
  ShowEditState();
}

bool MainWindow::ReadProjectFile(const std::string& path, PlaceMode mode) {
  if (mode == PlaceMode::Replace) {
    ProjectReadResult result = m_document.Open(path);
    if (!result.ok) {
      TellUnreadable(result);
      return false;
    }
    ShowEditState();
    // A packet too long to be sent is kept whole; the user hears of it now, and the
    // packet list write refuses it.
    std::string overlong;
    for (const std::string& line : result.overlong_packets) overlong += (overlong.empty() ? "" : "\n") + line;
    if (!overlong.empty()) m_prompter.Message(overlong, Tr(kNoticeCaption), MsgButtons::Ok, MsgIcon::Warning);
    return true;
  }
  // The imported file becomes the one a save writes; undo gives the earlier one back.
  ProjectReadResult result = m_document.Import(path, mode, m_selected);
  if (!result.ok) {
    TellUnreadable(result);
    return false;
  }
  Select(-1);
  ShowEditState();
  return true;
}

// Under the file error, the reader's reason, which names the file.
void MainWindow::TellUnreadable(const ProjectReadResult& result) {
  m_prompter.Message(std::string(Tr(kFileErrorText)) + "\n" + result.error, Tr(kNoticeCaption), MsgButtons::Ok, MsgIcon::Warning);
}

void MainWindow::OpenProject(const std::string& path) {
  if (!ReadProjectFile(path, PlaceMode::Replace)) return;
  RememberRecent(path);
  WriteSettings();
}

void MainWindow::OnOpen() {
  if (!ConfirmStopTransfer() || !ConfirmDiscard()) return;
  std::optional<std::string> path = m_prompter.AskOpenPath();
  if (!path) return;
  OpenProject(*path);
}

void MainWindow::OnOpenRecent(std::size_t index) {
  if (index >= m_settings.RecentFiles().size()) return;
  const std::string path = m_settings.RecentFiles()[index];
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    m_prompter.Message(Tr(kMissingFile) + path, Tr(kNoticeCaption), MsgButtons::Ok, MsgIcon::Warning);
    m_settings.SetRecentFiles(WithoutRecentFile(m_settings.RecentFiles(), path));
    WriteSettings();
    if (m_view != nullptr) m_view->ShowRecentFiles(RecentMenuTexts(m_settings.RecentFiles()));
    return;
  }
  if (!ConfirmStopTransfer() || !ConfirmDiscard()) return;
  OpenProject(path);
}

void MainWindow::RememberRecent(const std::string& path) {
  std::vector<std::string> recent = WithRecentFile(m_settings.RecentFiles(), path);
  if (recent == m_settings.RecentFiles()) return;
  m_settings.SetRecentFiles(std::move(recent));
  if (m_view != nullptr) m_view->ShowRecentFiles(RecentMenuTexts(m_settings.RecentFiles()));
}

void MainWindow::OnImport(PlaceMode mode) {
  std::optional<std::string> path = m_prompter.AskOpenPath();
  if (!path) return;
  ReadProjectFile(*path, mode);
}

void MainWindow::OnSave() { Save(); }

// A name chosen in the dialog gets the ".qvl" rule; the save target (a file opened or
// saved before) is written as the title names it.
bool MainWindow::Save() {
  if (m_document.Path().empty()) {
    std::optional<std::string> path = m_prompter.AskSavePath();
    return path && WriteProject(ProjectPathWithExtension(*path));
  }
  return WriteProject(m_document.Path());
}

void MainWindow::OnSaveAs() {
  std::optional<std::string> path = m_prompter.AskSavePath();
  if (!path) return;
  WriteProject(ProjectPathWithExtension(*path));
}

// Another window or program saved over the file since this window read or wrote it:
// a save asks before it replaces that work (覆盖), and offers to keep both (另存为).
// A file that has gone is simply written again: no work of anyone's is lost by that.
bool MainWindow::WriteProject(const std::string& path) {
  if (m_document.DiskChangeAt(path) == DiskChange::Changed) {
    MessageSpec question{Tr(kChangedOnDiskQuestion), Caption(), MsgButtons::OverwriteSaveAsCancel, MsgIcon::Warning};
    question.detail = path;
    switch (m_prompter.Show(question)) {
      case MsgAnswer::Overwrite: break;
      case MsgAnswer::SaveAs: {
        std::optional<std::string> elsewhere = m_prompter.AskSavePath();
        return elsewhere && WriteProject(ProjectPathWithExtension(*elsewhere));
      }
      default: return false;
    }
  }
  std::string error;
  const bool ok = m_document.Write(
      path,
      [this](int pos, int range_max) {
        if (range_max != m_progress_high || m_progress_low != 0) SetProgressRange(0, range_max);
        SetProgressPos(pos);
      },
      &error);
  SetProgressPos(0);
  if (!ok) {
    // Nothing in memory is lost, and the save target stays as it was. The reason names
    // the file (or its folder, when that refused).
    m_prompter.Message(Tr("文件保存失败！\n") + error, Tr(kNoticeCaption), MsgButtons::Ok,
                       MsgIcon::Warning);
    return false;
  }
  DiscardRecoveryCopy();
  ShowEditState();
  KeepLinkSettings(m_settings.Values());
  m_settings.SetLastFile(path);
  RememberRecent(path);
  WriteSettings();
  return true;
}

// The timer's look at the file a save writes: when another program changed it while
// this window holds no edits and runs nothing, the user may load it again. Asked
// outside the timer's turn and only while no other box or dialog is open; each new
// state of the file is offered once (a save still asks before it replaces it).
void MainWindow::LookAtSaveTarget() {
  const auto busy = [this] {
    return m_document.IsModified() || m_document.ReadRunning() || m_session.State() != OperationState::Idle ||
           (m_view != nullptr && m_view->ModalOpen());
  };
  if (busy() || m_document.LookAtSaveTarget() != DiskChange::Changed) return;
  m_ui.Post([this, alive = std::weak_ptr<bool>(m_alive), busy, path = m_document.Path()] {
    const auto still = alive.lock();
    if (!still || !*still || m_shut_down || busy() || m_document.Path() != path) return;
    MessageSpec question{Tr(kReloadQuestion), Caption(), MsgButtons::YesNo, MsgIcon::Question};
    question.detail = path;
    if (m_prompter.Show(question) != MsgAnswer::Yes) return;
    // The answer took a while: only an untouched window loads the file again.
    if (!m_shut_down && !busy() && m_document.Path() == path) ReadProjectFile(path, PlaceMode::Replace);
  });
}

void MainWindow::KeepLinkSettings(AppSettings values) {
  if (HasLanLink(m_options.edition)) values.m_com_or_tcp = m_link.m_link_mode;
  m_settings.SetValues(values);
}

void MainWindow::OnChooseLanguage(const std::string& language) {
  m_settings.SetLanguage(language);
  WriteSettings();
  ShowLanguageChoice();
}

void MainWindow::ShowLanguageChoice() {
  if (m_view == nullptr) return;
  const std::string& language = m_settings.Preferences().language;
  m_view->ShowCommandChecked(kCmdLanguageSystem, language.empty());
  m_view->ShowCommandChecked(kCmdLanguageChinese, language == "zh");
  m_view->ShowCommandChecked(kCmdLanguageEnglish, language == "en");
}

void MainWindow::OnToggleVerify() {
  m_settings.SetVerifyAfterWrite(m_supervisor->OnToggleVerify());
  WriteSettings();
}

// A settings file that cannot be written is told once per run: a folder that cannot be
// written stays so. A run without a usable settings file has said so at start-up.
void MainWindow::WriteSettings() {
  std::string error;
  if (m_settings.Write(&error) || m_settings_write_failure_shown) return;
  m_settings_write_failure_shown = true;
  m_prompter.Message(Tr("设置文件无法写入：\n") + error, Tr(kNoticeCaption));
}

}  // namespace iom
