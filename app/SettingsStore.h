// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every section of the settings file the window keeps: the link ([canshu], with
// [company_info]), the last project ([file]), the recent projects ([recent]), the link
// preferences ([iomconf]) and the port map ([ports]). The file is read once at start-up;
// changes are made in memory and written together, once per user action, in one save
// of the file as it then stands on disk, so that lines others wrote meanwhile (another
// window, a hand edit) are kept. The port map is the user's, edited by hand: it is read
// again whenever a port is chosen or opened, so that an edit counts without a restart.
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/LinkPreferences.h"
#include "editions/Edition.h"
#include "link/PortMap.h"

namespace iom {

class SettingsStore {
 public:
  explicit SettingsStore(Edition edition) : m_edition(edition) {}

  // Reads the file at `path` (a missing or unreadable one gives the defaults). An empty
  // path keeps nothing: the defaults are used and Write writes nothing.
  void Load(const std::string& path);

  const std::string& Path() const { return m_path; }
  bool Kept() const { return !m_path.empty(); }
  const AppSettings& Values() const { return m_values; }
  const std::string& LastFile() const { return m_last_file; }
  const std::vector<std::string>& RecentFiles() const { return m_recent; }
  const LinkPreferences& Preferences() const { return m_preferences; }
  PortMap Ports() const;

  // Changes in memory, written by the next Write. The link's section is written whole
  // whenever it is set (with [company_info] before it); the last project only when the
  // file names another.
  void SetValues(const AppSettings& values);
  void SetLastFile(const std::string& project_path);
  void SetRecentFiles(std::vector<std::string> files);
  void SetVerifyAfterWrite(bool verify);
  void SetLanguage(const std::string& language);

  // Writes what changed since the last Write in one save; nothing when nothing changed
  // or nothing is kept. False with `error` set when the file could not be read or
  // written (the file is then unchanged); the changes are not written later.
  bool Write(std::string* error);

 private:
  Edition m_edition;
  std::string m_path;
  AppSettings m_values;
  std::string m_last_file;
  std::vector<std::string> m_recent;
  LinkPreferences m_preferences;
  bool m_values_changed = false;
  bool m_last_file_changed = false;
  bool m_recent_changed = false;
  bool m_verify_changed = false;
  bool m_language_changed = false;
};

}  // namespace iom
