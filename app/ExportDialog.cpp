// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ExportDialog.h"

#include <optional>

#include "app/ProjectFile.h"
#include "app/SettingsLocation.h"
#include "platform/ProfileFile.h"
#include "platform/Translate.h"

namespace iom {
namespace {

// Keeps the last export format and content in the settings file, and proposes a file name that
// follows the chosen format. ReadExportChoices gives the choices a dialog starts from; the dialog
// changes its own copy as the user picks, and stores nothing itself, so a caller that wants the
// choices kept passes them to WriteExportChoices. List positions, enum values and the arrays here
// are matched by index, so their orders must change together.
constexpr const char* kSection = "iomconf";
constexpr const char* kKeyFormat = "export_format";
constexpr const char* kKeyContent = "export_content";
// Indexed by the value of ExportContent: position 1, "packets", is ExportContent::Packets.
constexpr const char* kContentKeys[] = {"listing", "packets", "both"};
// In the order of FormatNames(), because OnFormatSelected turns a list position into a format
// through this array.
constexpr ExportFormat kFormats[] = {ExportFormat::Pdf, ExportFormat::Html, ExportFormat::Csv, ExportFormat::Text,
                                     ExportFormat::Json};

// `name` with an extension of an export format replaced by that of `format`, or added.
std::string WithFormatExtension(const std::string& name, ExportFormat format) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.rfind('.');
  // The dot must lie in the last path part and not directly after the slash: "/a.b/c" and
  // "/a/.pdf" both get the extension added at the end.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) {
    const std::string extension = name.substr(dot);
    for (ExportFormat f : kFormats) {
      if (extension == ExportExtension(f)) return name.substr(0, dot) + ExportExtension(format);
    }
    if (extension == kProjectExtension) return name.substr(0, dot) + ExportExtension(format);
  }
  // An unknown ending belongs to the name: for CSV "plan.v2" becomes "plan.v2.csv", while
  // "plan.html" becomes "plan.csv".
  return name + ExportExtension(format);
}

}  // namespace

ExportChoices ReadExportChoices(const std::string& settings_path) {
  ExportChoices choices;
  std::optional<ProfileFile> file = ProfileFile::Load(settings_path);
  if (!file) return choices;
  if (auto format = ExportFormatFromName(file->GetString(kSection, kKeyFormat))) choices.format = *format;
  const std::string content = file->GetString(kSection, kKeyContent);
  for (int i = 0; i < 3; ++i) {
    if (content == kContentKeys[i]) choices.content = static_cast<ExportContent>(i);
  }
  return choices;
}

bool WriteExportChoices(const std::string& settings_path, const ExportChoices& choices, std::string* error) {
  // The two keys are set in the file as loaded, not in a new one; if loading fails, nothing is
  // written.
  std::optional<ProfileFile> file = ProfileFile::Load(settings_path, error);
  if (!file) return false;
  file->Set(kSection, kKeyFormat, ExportFormatName(choices.format));
  file->Set(kSection, kKeyContent, kContentKeys[static_cast<int>(choices.content)]);
  return MakeSettingsFolder(settings_path, error) && file->Save(settings_path, error);
}

ExportDialog::ExportDialog(const ExportChoices& last, const std::string& project_path) : m_choices(last) {
  m_file_name = WithFormatExtension(project_path.empty() ? ExportTitle(project_path) : project_path, m_choices.format);
}

std::vector<std::string> ExportDialog::FormatNames() { return {"PDF", "HTML", "CSV", Tr("纯文本"), "JSON"}; }
std::vector<std::string> ExportDialog::ContentNames() { return {Tr("程序"), Tr("数据包"), Tr("程序和数据包")}; }

void ExportDialog::OnFormatSelected(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kFormats))) return;
  m_choices.format = kFormats[index];
  m_file_name = WithFormatExtension(m_file_name, m_choices.format);
}

void ExportDialog::OnContentSelected(int index) {
  if (index >= 0 && index < 3) m_choices.content = static_cast<ExportContent>(index);
}

void ExportDialog::OnFileNameEdited(const std::string& name) { m_file_name = name; }

}  // namespace iom
