// The main window's project file commands: New, Open, Save, Save as and the imports.
#include "app/MainDialog.h"

namespace iom {
namespace {

constexpr const char* kPromptCaption = "提示";
constexpr const char* kFileError = "文件出错！！！";

}  // namespace

void MainDialog::OnNew() {
  m_program.RemoveAll();
  RenderListing();
  m_project_path.clear();
  SetTitleFromPath();
}

bool MainDialog::ReadProjectFile(const std::string& path, PlaceMode mode) {
  ProjectReadResult result = ReadProject(path, mode, m_selected, m_program, *m_packets, m_options.edition);
  if (!result.ok) {
    m_prompter.Message(kFileError, kPromptCaption, MsgButtons::Ok, MsgIcon::Warning);
    return false;
  }
  RenderListing();
  SetTitleFromPath();
  return true;
}

void MainDialog::OnOpen() {
  std::optional<std::string> path = m_prompter.AskOpenPath();
  if (!path) return;
  m_project_path = *path;
  ReadProjectFile(m_project_path, PlaceMode::Replace);
}

void MainDialog::OnImport(PlaceMode mode) {
  std::optional<std::string> path = m_prompter.AskOpenPath();
  if (!path) return;
  m_project_path = *path;
  ReadProjectFile(m_project_path, mode);
}

void MainDialog::OnSave() {
  if (m_project_path.empty()) {
    OnSaveAs();
    return;
  }
  WriteProject(m_project_path);
}

void MainDialog::OnSaveAs() {
  std::optional<std::string> path = m_prompter.AskSavePath();
  if (!path) return;
  WriteProject(*path);
}

void MainDialog::WriteProject(const std::string& chosen_path) {
  m_project_path = ProjectPathWithExtension(chosen_path);
  std::string error;
  const bool ok = iom::WriteProject(
      m_project_path, m_program, *m_packets, m_options.edition,
      [this](int pos, int range_max) {
        if (range_max != m_progress_high || m_progress_low != 0) SetProgressRange(0, range_max);
        SetProgressPos(pos);
      },
      &error);
  SetProgressPos(0);
  if (!ok) {
    // Nothing in memory is lost; the file on disk is still the old complete one. The
    // reason names the file.
    m_prompter.Message("文件保存失败！\n" + error, kPromptCaption, MsgButtons::Ok, MsgIcon::Warning);
    return;
  }
  SaveSettings();
  if (ReadLastFile(m_settings_path) != m_project_path) {
    std::string settings_error;
    if (!WriteLastFile(m_settings_path, m_project_path, &settings_error) && !m_settings_write_failure_shown) {
      m_settings_write_failure_shown = true;
      m_prompter.Message("设置文件无法写入：\n" + settings_error, kPromptCaption);
    }
  }
  SetTitleFromPath();
}

void MainDialog::SaveSettings() {
  if (HasLanLink(m_options.edition)) m_settings.m_com_or_tcp = m_link.m_link_mode;
  std::string error;
  if (!WriteSettings(m_settings_path, m_settings, m_options.edition, &error) && !m_settings_write_failure_shown) {
    // Told once per run: a folder that cannot be written stays so.
    m_settings_write_failure_shown = true;
    m_prompter.Message("设置文件无法写入：\n" + error, kPromptCaption);
  }
}

}  // namespace iom
