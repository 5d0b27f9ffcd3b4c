// The main window's project file commands: New, Open, Save, Save as, the imports and
// the recent files, and the question before unsaved work is left.
#include <filesystem>
#include <system_error>

#include "app/MainDialog.h"

#include "app/LinkPreferences.h"
#include "app/LinkSupervisor.h"
#include "app/RecentFiles.h"

namespace iom {
namespace {

constexpr const char* kFileError = "文件出错！！！";
constexpr const char* kSaveChangesQuestion = "当前工程已修改，是否保存？";
constexpr const char* kMissingFile = "文件不存在：\n";
constexpr const char* kStopTransferQuestion = "正在与模块通信，是否中止？";

}  // namespace

bool MainDialog::ConfirmDiscard() {
  if (!AskAboutUnsavedWork()) return false;
  // The project is left: a read from the module still running would land in the next.
  StopWindowRead();
  return true;
}

bool MainDialog::AskAboutUnsavedWork() {
  if (!m_history.IsModified()) return true;
  if (m_discard_confirmed && *m_discard_confirmed == m_history.Revision()) return true;
  // Enter saves only work the user made by hand: a read from the module (or a recovered
  // copy) is not written over the file by a stray Enter.
  const MsgAnswer enter = m_history.ChangedByHandOnly() ? MsgAnswer::Save : MsgAnswer::Cancel;
  switch (m_prompter.AskSaveChanges(kSaveChangesQuestion, Caption(), enter)) {
    case MsgAnswer::Save: return Save();
    case MsgAnswer::Discard:
      m_work_given_up = m_history.Revision();
      DiscardRecoveryCopy();
      return true;
    default: return false;
  }
}

bool MainDialog::ConfirmStopTransfer() {
  if (!m_session.TransferRunning()) return true;
  if (!m_prompter.AskYesNo(kStopTransferQuestion, Caption())) return false;
  // It may have ended while the question was open; a write that did not says that the
  // module now holds part of the program.
  m_session.StopOperation();
  return true;
}

bool MainDialog::RequestClose() {
  if (!ConfirmStopTransfer() || !ConfirmDiscard()) return false;
  Shutdown();
  return true;
}

bool MainDialog::OnSessionEnding() {
  if (!ConfirmStopTransfer() || !ConfirmDiscard()) return false;
  m_discard_confirmed = m_history.Revision();
  return true;
}

void MainDialog::OnNew() {
  if (!ConfirmStopTransfer() || !ConfirmDiscard()) return;
  m_program.RemoveAll();
  RenderListing();
  SetSaveTarget("");
  StartHistory();
}

bool MainDialog::ReadProjectFile(const std::string& path, PlaceMode mode) {
  if (mode == PlaceMode::Replace) {
    ProjectReadResult result = ReadProject(path, mode, m_selected, m_program, *m_packets, m_options.edition);
    if (!result.ok) {
      TellUnreadable(result);
      return false;
    }
    RenderListing();
    SetSaveTarget(path);
    StartHistory();
    // A packet too long to be sent is kept whole; the user hears of it now, and the
    // packet list write refuses it.
    std::string overlong;
    for (const std::string& line : result.overlong_packets) overlong += (overlong.empty() ? "" : "\n") + line;
    if (!overlong.empty()) m_prompter.Message(overlong, kNoticeCaption, MsgButtons::Ok, MsgIcon::Warning);
    return true;
  }
  // The imports read the file's entries apart and place them as one step.
  InstructionList read;
  ProjectReadResult result = ReadProject(path, PlaceMode::Append, -1, read, *m_packets, m_options.edition);
  if (!result.ok) {
    TellUnreadable(result);
    return false;
  }
  const bool after_selection = mode == PlaceMode::Insert && m_selected >= 0;
  const std::size_t index = after_selection ? static_cast<std::size_t>(m_selected) + 1 : m_program.Count();
  EditStep step;
  step.selection_before = m_selected;
  step.selection_after = -1;
  if (read.Count() > 0) step.ops.push_back(EditOp::Insert(index, read.Entries()));
  // The imported file becomes the one a save writes; undo gives the earlier one back.
  if (path != m_project_path) step.save_target = EditStep::SaveTarget{m_project_path, path};
  Commit(std::move(step));
  Select(-1);
  return true;
}

// Under the file error, the reader's reason, which names the file.
void MainDialog::TellUnreadable(const ProjectReadResult& result) {
  m_prompter.Message(std::string(kFileError) + "\n" + result.error, kNoticeCaption, MsgButtons::Ok, MsgIcon::Warning);
}

void MainDialog::OpenProject(const std::string& path) {
  if (ReadProjectFile(path, PlaceMode::Replace)) RememberRecent(path);
}

void MainDialog::OnOpen() {
  if (!ConfirmStopTransfer() || !ConfirmDiscard()) return;
  std::optional<std::string> path = m_prompter.AskOpenPath();
  if (!path) return;
  OpenProject(*path);
}

void MainDialog::OnOpenRecent(std::size_t index) {
  if (index >= m_recent.size()) return;
  const std::string path = m_recent[index];
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    m_prompter.Message(kMissingFile + path, kNoticeCaption, MsgButtons::Ok, MsgIcon::Warning);
    m_recent = WithoutRecentFile(m_recent, path);
    SaveRecentFiles();
    if (m_view != nullptr) m_view->ShowRecentFiles(RecentMenuTexts(m_recent));
    return;
  }
  if (!ConfirmStopTransfer() || !ConfirmDiscard()) return;
  OpenProject(path);
}

void MainDialog::RememberRecent(const std::string& path) {
  std::vector<std::string> recent = WithRecentFile(m_recent, path);
  if (recent == m_recent) return;
  m_recent = std::move(recent);
  SaveRecentFiles();
  if (m_view != nullptr) m_view->ShowRecentFiles(RecentMenuTexts(m_recent));
}

void MainDialog::OnImport(PlaceMode mode) {
  std::optional<std::string> path = m_prompter.AskOpenPath();
  if (!path) return;
  ReadProjectFile(*path, mode);
}

void MainDialog::OnSave() { Save(); }

// A name chosen in the dialog gets the ".qvl" rule; the save target (a file opened or
// saved before) is written as the title names it.
bool MainDialog::Save() {
  if (m_project_path.empty()) {
    std::optional<std::string> path = m_prompter.AskSavePath();
    return path && WriteProject(ProjectPathWithExtension(*path));
  }
  return WriteProject(m_project_path);
}

void MainDialog::OnSaveAs() {
  std::optional<std::string> path = m_prompter.AskSavePath();
  if (!path) return;
  WriteProject(ProjectPathWithExtension(*path));
}

bool MainDialog::WriteProject(const std::string& path) {
  std::string error;
  const bool ok = iom::WriteProject(
      path, m_program, *m_packets, m_options.edition,
      [this](int pos, int range_max) {
        if (range_max != m_progress_high || m_progress_low != 0) SetProgressRange(0, range_max);
        SetProgressPos(pos);
      },
      &error);
  SetProgressPos(0);
  if (!ok) {
    // Nothing in memory is lost, and the save target stays as it was. The reason names
    // the file (or its folder, when that refused).
    m_prompter.Message("文件保存失败！\n" + error, kNoticeCaption, MsgButtons::Ok,
                       MsgIcon::Warning);
    return false;
  }
  SetSaveTarget(path);
  m_history.MarkClean();
  DiscardRecoveryCopy();
  ShowEditState();
  SaveSettings();
  SaveLastFile();
  RememberRecent(m_project_path);
  return true;
}

// A settings file that cannot be written is told once per run: a folder that cannot be
// written stays so. A run without a usable settings file has said so at start-up.
void MainDialog::SaveSettings() {
  if (HasLanLink(m_options.edition)) m_settings.m_com_or_tcp = m_link.m_link_mode;
  if (!SettingsKept()) return;
  std::string error;
  if (!WriteSettings(m_settings_path, m_settings, m_options.edition, &error)) TellSettingsNotWritten(error);
}

void MainDialog::SaveLastFile() {
  if (!SettingsKept() || ReadLastFile(m_settings_path) == m_project_path) return;
  std::string error;
  if (!WriteLastFile(m_settings_path, m_project_path, &error)) TellSettingsNotWritten(error);
}

void MainDialog::SaveRecentFiles() {
  if (!SettingsKept()) return;
  std::string error;
  if (!WriteRecentFiles(m_settings_path, m_recent, &error)) TellSettingsNotWritten(error);
}

void MainDialog::OnToggleVerify() {
  const bool verify = m_supervisor->OnToggleVerify();
  if (!SettingsKept()) return;
  std::string error;
  if (!WriteVerifyAfterWrite(m_settings_path, verify, &error)) TellSettingsNotWritten(error);
}

void MainDialog::TellSettingsNotWritten(const std::string& error) {
  if (m_settings_write_failure_shown) return;
  m_settings_write_failure_shown = true;
  m_prompter.Message("设置文件无法写入：\n" + error, kNoticeCaption);
}

}  // namespace iom
