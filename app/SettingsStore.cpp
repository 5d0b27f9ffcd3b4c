// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SettingsStore.h"

#include <optional>
#include <utility>

#include "app/RecentFiles.h"
#include "app/SettingsLocation.h"
#include "platform/ProfileFile.h"

namespace iom {

// Holds the settings in memory and writes back just the parts that were set. Load fills the values
// from one parse and leaves them as they are when the file cannot be loaded. Each setter changes
// its part and raises a flag; Write merges the flagged parts into a fresh read of the file. Ports
// stays outside this cycle and goes to the file on each call.
void SettingsStore::Load(const std::string& path) {
  m_path = path;
  if (path.empty()) return;
  std::optional<ProfileFile> file = ProfileFile::Load(path);
  if (!file) return;
  m_values = SettingsIn(*file, m_edition);
  m_last_file = LastFileIn(*file);
  m_recent = RecentFilesIn(*file);
  m_preferences = LinkPreferencesIn(*file);
}

PortMap SettingsStore::Ports() const { return LoadPortMap(m_path); }

void SettingsStore::SetValues(const AppSettings& values) {
  m_values = values;
  m_values_changed = true;
}

void SettingsStore::SetLastFile(const std::string& project_path) {
  m_last_file = project_path;
  m_last_file_changed = true;
}

void SettingsStore::SetRecentFiles(std::vector<std::string> files) {
  m_recent = std::move(files);
  m_recent_changed = true;
}

void SettingsStore::SetVerifyAfterWrite(bool verify) {
  m_preferences.verify_after_write = verify;
  m_verify_changed = true;
}

void SettingsStore::SetLanguage(const std::string& language) {
  m_preferences.language = language;
  m_language_changed = true;
}

bool SettingsStore::Write(std::string* error) {
  // The flags are cleared before anything can fail, so a later Write starts clean even when this
  // one keeps nothing.
  const bool values = std::exchange(m_values_changed, false);
  const bool last_file = std::exchange(m_last_file_changed, false);
  const bool recent = std::exchange(m_recent_changed, false);
  const bool verify = std::exchange(m_verify_changed, false);
  const bool language = std::exchange(m_language_changed, false);
  if (!Kept() || !(values || last_file || recent || verify || language)) return true;
  std::optional<ProfileFile> file = ProfileFile::Load(m_path, error);
  // Going on without the file's content would save the changed sections alone and lose the rest.
  if (!file) return false;
  // The sections in the order a new file gets them.
  if (values) PutSettings(*file, m_values, m_edition);
  // Compared with the file as just read, not with what Load saw, since another window may have
  // stored its own project since.
  const bool names_other = last_file && LastFileIn(*file) != m_last_file;
  if (names_other) PutLastFile(*file, m_last_file);
  if (recent) PutRecentFiles(*file, m_recent);
  if (verify) PutVerifyAfterWrite(*file, m_preferences.verify_after_write);
  if (language) PutLanguage(*file, m_preferences.language);
  // Reached when the last file was the only change and the file already names it: no save is
  // needed.
  if (!values && !recent && !verify && !language && !names_other) return true;
  // The folder comes first; if it cannot be made, Save is skipped and the folder's error text
  // stands.
  return MakeSettingsFolder(m_path, error) && file->Save(m_path, error);
}

}  // namespace iom
