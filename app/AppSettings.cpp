// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppSettings.h"

#include <cstdint>
#include <optional>

#include "app/SettingsLocation.h"
#include "platform/ProfileFile.h"

namespace iom {
namespace {

// Maps the program's persistent values to sections and keys of one settings file and back. The
// path-taking readers load the file and hand it to the functions that work on a loaded file; the
// writers load it, change their own sections and save the whole file again. Because of that load
// first, saving the settings keeps the last project's name and the port map, and the reverse.
// Reads fall back to defaults or empty results, while writes report failure through their return
// value.
constexpr const char* kSectionCompany = "company_info";
constexpr const char* kKeyWeb = "web";
constexpr const char* kKeyMessaging = "QQ";
constexpr const char* kKeyPhone = "tel";
constexpr const char* kSectionSettings = "canshu";
constexpr const char* kKeyAutoCom = "str_auto_com";
constexpr const char* kKeyAutoFile = "str_auto_file";
constexpr const char* kKeyComNum = "m_com_num";
constexpr const char* kKeyComOrTcp = "m_com_or_tcp";
constexpr const char* kSectionFile = "file";
constexpr const char* kKeyFileName = "name";
constexpr const char* kSectionPorts = "ports";
constexpr const char* kTrue = "true";
constexpr const char* kFalse = "false";
constexpr int kMaxPortIndex = 255;
constexpr int kMaxComNumber = 255;

}  // namespace

// Adds a slash only where one is needed: "/a" and "/a/" both give "/a/qv_pV2.ini", and an empty
// directory gives the bare file name, which is relative to the working directory.
std::string SettingsPath(const std::string& startup_directory) {
  if (startup_directory.empty()) return kSettingsFileName;
  if (startup_directory.back() == '/') return startup_directory + kSettingsFileName;
  return startup_directory + "/" + kSettingsFileName;
}

AppSettings ReadSettings(const std::string& path, Edition edition) {
  std::optional<ProfileFile> file = ProfileFile::Load(path);
  return file ? SettingsIn(*file, edition) : AppSettings();
}

AppSettings SettingsIn(const ProfileFile& file, Edition edition) {
  AppSettings settings;
  // An exact comparison, so "True", "1" or a missing key leaves the flag false.
  settings.m_auto_com = file.GetString(kSectionSettings, kKeyAutoCom) == kTrue;
  settings.m_auto_file = file.GetString(kSectionSettings, kKeyAutoFile) == kTrue;
  // Only a hand-edited file holds a port index outside 0..255; it reads as if missing.
  const auto com_num = static_cast<std::int32_t>(file.GetInt(kSectionSettings, kKeyComNum));
  // 0 and 255 are kept, while -1 and 256 both become 0, which stands for COM1.
  settings.m_com_num = com_num >= 0 && com_num <= kMaxPortIndex ? com_num : 0;
  if (HasLanLink(edition))
    settings.m_com_or_tcp = static_cast<std::int32_t>(file.GetInt(kSectionSettings, kKeyComOrTcp));
  return settings;
}

// A missing file is created, and its folder with it; one that exists but cannot be read
// is left alone rather than replaced by a file holding our keys only.
bool WriteSettings(const std::string& path, const AppSettings& settings, Edition edition, std::string* error) {
  std::optional<ProfileFile> file = ProfileFile::Load(path, error);
  if (!file) return false;
  PutSettings(*file, settings, edition);
  // The folder must exist before the save; when it cannot be made, && skips the save.
  return MakeSettingsFolder(path, error) && file->Save(path, error);
}

void PutSettings(ProfileFile& file, const AppSettings& settings, Edition edition) {
  file.Set(kSectionCompany, kKeyWeb, ContactWeb());
  file.Set(kSectionCompany, kKeyMessaging, ContactMessaging());
  file.Set(kSectionCompany, kKeyPhone, ContactPhone());
  file.Set(kSectionSettings, kKeyAutoCom, settings.m_auto_com ? kTrue : kFalse);
  file.Set(kSectionSettings, kKeyAutoFile, settings.m_auto_file ? kTrue : kFalse);
  file.SetInt(kSectionSettings, kKeyComNum, settings.m_com_num);
  // Skipping the key, rather than writing a default, lets a link mode already in the file outlast
  // a save by the serial-only edition.
  if (HasLanLink(edition)) file.SetInt(kSectionSettings, kKeyComOrTcp, settings.m_com_or_tcp);
}

std::string ReadLastFile(const std::string& path) {
  std::optional<ProfileFile> file = ProfileFile::Load(path);
  return file ? LastFileIn(*file) : std::string();
}

std::string LastFileIn(const ProfileFile& file) { return file.GetString(kSectionFile, kKeyFileName); }

bool WriteLastFile(const std::string& path, const std::string& project_path, std::string* error) {
  std::optional<ProfileFile> file = ProfileFile::Load(path, error);
  if (!file) return false;
  PutLastFile(*file, project_path);
  return MakeSettingsFolder(path, error) && file->Save(path, error);
}

void PutLastFile(ProfileFile& file, const std::string& project_path) {
  file.Set(kSectionFile, kKeyFileName, project_path);
}

std::map<int, std::string> ReadPortMap(const std::string& path) {
  std::map<int, std::string> ports;
  std::optional<ProfileFile> file = ProfileFile::Load(path);
  if (!file || !file->HasSection(kSectionPorts)) return ports;
  // Asking for each name in turn is what leaves out keys such as COM0 or COM256.
  for (int n = 1; n <= kMaxComNumber; ++n) {
    std::string device = file->GetString(kSectionPorts, "COM" + std::to_string(n));
    // An empty device adds no entry, so LoadPortMap sets no override for that COM number and the
    // default table still applies.
    if (!device.empty()) ports.emplace(n, std::move(device));
  }
  return ports;
}

PortMap LoadPortMap(const std::string& path) {
  PortMap map;
  for (const auto& [com, device] : ReadPortMap(path)) map.SetOverride(com, device);
  return map;
}

}  // namespace iom
