// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the settings file qv_pV2.ini lives. Both editions and iomconf-cli use the same
// file, decided once at start-up:
//   1. `--settings FILE` names it outright (checked: see CheckNamedSettings);
//   2. else qv_pV2.ini in the current directory, when one exists there: a portable
//      installation, or a user who keeps one per project folder. It must pass the
//      check of a named file; one that does not (a folder, a FIFO, a dangling link, a
//      file with NUL bytes) is passed over for rule 3, and the notice says so;
//   3. else $XDG_CONFIG_HOME/iomconf/qv_pV2.ini, with ~/.config for XDG_CONFIG_HOME
//      when it is unset, empty or not an absolute path. Its folder is made when the
//      file is first written (MakeSettingsFolder).
// The file's name, sections and keys are the same wherever it lives, so a file can be
// moved freely between installations.
#include <optional>
#include <string>

namespace iom {

constexpr const char* kSettingsFolderName = "iomconf";

// What the location depends on, taken from the process (CurrentSettingsEnvironment)
// or given by tests.
struct SettingsEnvironment {
  std::string current_directory;
  std::string xdg_config_home;  // $XDG_CONFIG_HOME, "" when unset
  std::string home;             // $HOME, else the user's home from the password database
};

enum class SettingsSource { Named, CurrentDirectory, ConfigHome };

struct SettingsLocation {
  std::string path;  // absolute; empty when a named file was refused
  SettingsSource source = SettingsSource::ConfigHome;
  std::string error;  // why the named file cannot be used; empty when it can
  std::string notice;  // why ./qv_pV2.ini was passed over for the file in `path`, to be told once
};

SettingsEnvironment CurrentSettingsEnvironment();

// Applies the three rules above. A relative named file is taken from the current
// directory, so later changes of the current directory do not move it.
SettingsLocation LocateSettings(const std::optional<std::string>& named, const SettingsEnvironment& env);

// Why the named settings file cannot be used, or "" when it can: it must be a regular
// file that reads as a settings file (no NUL bytes; at least one [section] unless it
// is blank), or a file that does not exist yet in an existing folder.
std::string CheckNamedSettings(const std::string& path);

// Makes the settings file's folder (and missing parents, mode 0700 as a user's
// configuration folders are) when it does not exist. False with `error` set when that
// fails.
bool MakeSettingsFolder(const std::string& settings_path, std::string* error);

// The About box's line about the settings file: where it is, or why nothing is kept.
std::string SettingsFileLine(const std::string& path, const std::string& error);

}  // namespace iom
