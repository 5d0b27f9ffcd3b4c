// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's 导出: the export dialog, then the document written in the chosen
// format. The project itself is only read: it does not become modified.
#include <ctime>

#include "app/DialogRunner.h"
#include "app/ExportDialog.h"
#include "app/MainWindow.h"

namespace iom {
namespace {

constexpr const char* kExportFailed = "导出失败！";

}  // namespace

void MainWindow::OnExport() {
  ExportDialog dialog(m_settings.Kept() ? ReadExportChoices(m_settings.Path()) : ExportChoices{}, m_document.Path());
  if (!m_dialogs.RunExport(dialog)) return;
  const ExportChoices& choices = dialog.Choices();
  std::string error;
  // The choice is kept even when the file cannot be written; a settings file that
  // cannot be written only loses the remembered choice.
  if (m_settings.Kept()) WriteExportChoices(m_settings.Path(), choices, &error);
  const ExportSource source{&m_document.Program(), &m_document.Packets(), m_options.edition, m_document.Path(),
                            m_link.m_target_address, std::time(nullptr)};
  const ExportDocument doc = BuildExportDocument(source, choices.content);
  error.clear();
  if (!ExportToFile(doc, source, choices.format, dialog.FileName(), &error)) {
    m_prompter.Show(MessageSpec{kExportFailed, Caption(), MsgButtons::Ok, MsgIcon::Warning, std::nullopt, error});
  }
}

}  // namespace iom
