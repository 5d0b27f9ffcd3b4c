// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Logic of the export dialog (文件 ▸ 导出): a format, what to include and a file name
// proposed from the project's name. The format and the inclusion chosen last are kept
// in the settings file:
//
//   [iomconf]
//   export_format=pdf        pdf, html, csv, txt or json
//   export_content=both      listing, packets or both
#include <functional>
#include <string>
#include <vector>

#include "app/ExportWriters.h"
#include "platform/Translate.h"

namespace iom {

struct ExportChoices {
  ExportFormat format = ExportFormat::Pdf;
  ExportContent content = ExportContent::Both;
};

// A missing or unknown value gives the default.
ExportChoices ReadExportChoices(const std::string& settings_path);
bool WriteExportChoices(const std::string& settings_path, const ExportChoices& choices, std::string* error = nullptr);

class ExportDialog {
 public:
  static constexpr const char* kCaption = N_("导出");
  static constexpr const char* kFormatLabel = N_("格式：");
  static constexpr const char* kContentLabel = N_("内容：");
  static constexpr const char* kFileLabel = N_("文件：");

  // `project_path` "" for a project never saved: the name is then proposed in the
  // current folder.
  ExportDialog(const ExportChoices& last, const std::string& project_path);

  // The lists the view shows (translated there), in the order of ExportFormat and
  // ExportContent.
  static std::vector<std::string> FormatNames();   // PDF, HTML, CSV, 纯文本, JSON
  static std::vector<std::string> ContentNames();  // 程序, 数据包, 程序和数据包

  const ExportChoices& Choices() const { return m_choices; }
  const std::string& FileName() const { return m_file_name; }

  void OnFormatSelected(int index);
  void OnContentSelected(int index);
  // The user typed or browsed a name; a later format change keeps the name and changes
  // only an extension that names one of the formats.
  void OnFileNameEdited(const std::string& name);
  // What 确定 does with a file name given: writes the file, and says whether it was
  // written. None: 确定 only closes the dialog.
  using Action = std::function<bool(const ExportChoices& choices, const std::string& path)>;
  void SetAction(Action action) { m_action = std::move(action); }
  // 确定: true when the dialog may close (a file name is given and the action, if any,
  // wrote it). Otherwise the dialog stays open with the name, to be put right.
  bool OnOk() const { return !m_file_name.empty() && (!m_action || m_action(m_choices, m_file_name)); }

 private:
  ExportChoices m_choices;
  std::string m_file_name;
  Action m_action;
};

}  // namespace iom
