// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LinkPreferences.h"

#include <algorithm>
#include <optional>

#include "app/SettingsLocation.h"
#include "platform/ProfileFile.h"
#include "platform/Translate.h"

namespace iom {
namespace {

// Translates between one section of a settings file and the preferences struct. Reading starts
// from the struct's defaults and overrides only what the file holds, so a partial file still gives
// a complete result. The Put functions change a loaded file in memory, and saving it is left to
// their caller; WriteVerifyAfterWrite does the whole load, change and save itself.
constexpr const char* kSection = "iomconf";
constexpr const char* kKeyVerify = "verify_after_write";
constexpr const char* kKeyTimeout = "answer_timeout_ms";
constexpr const char* kKeyLanguage = "language";
constexpr long long kMinTimeoutMs = 100;
constexpr long long kMaxTimeoutMs = 600000;

}  // namespace

LinkPreferences ReadLinkPreferences(const std::string& settings_path) {
  std::optional<ProfileFile> file = ProfileFile::Load(settings_path);
  return file ? LinkPreferencesIn(*file) : LinkPreferences();
}

LinkPreferences LinkPreferencesIn(const ProfileFile& file) {
  LinkPreferences preferences;
  if (file.Get(kSection, kKeyVerify)) preferences.verify_after_write = file.GetInt(kSection, kKeyVerify) != 0;
  if (file.Get(kSection, kKeyTimeout)) {
    // Narrowed to 32 signed bits before the clamp: 4294967295 becomes -1 and so ends at 100, not
    // at 600000.
    const long long ms = static_cast<std::int32_t>(file.GetInt(kSection, kKeyTimeout));
    preferences.answer_timeout = std::chrono::milliseconds(std::clamp(ms, kMinTimeoutMs, kMaxTimeoutMs));
  }
  if (const auto language = file.Get(kSection, kKeyLanguage)) {
    Language known;
    // An unknown code is dropped, leaving the language empty.
    if (LanguageNamed(*language, &known)) preferences.language = *language;
  }
  return preferences;
}

bool WriteVerifyAfterWrite(const std::string& settings_path, bool verify, std::string* error) {
  // Loading first keeps the file's other entries; if it fails, nothing is written.
  std::optional<ProfileFile> file = ProfileFile::Load(settings_path, error);
  if (!file) return false;
  PutVerifyAfterWrite(*file, verify);
  return MakeSettingsFolder(settings_path, error) && file->Save(settings_path, error);
}

void PutVerifyAfterWrite(ProfileFile& file, bool verify) { file.SetInt(kSection, kKeyVerify, verify ? 1 : 0); }

void PutLanguage(ProfileFile& file, const std::string& language) { file.Set(kSection, kKeyLanguage, language); }

}  // namespace iom
