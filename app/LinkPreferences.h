// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The configurator's own link preferences, kept in a section of the settings file that
// other readers of the file do not know and therefore leave alone:
//
//   [iomconf]
//   verify_after_write=1     read the program back after writing it (1 yes, 0 no)
//   answer_timeout_ms=5000   give an operation up when the module is silent this long
//   language=                the texts' language from the next start: zh, en, or empty
//                            (the system's, from LANGUAGE, LC_ALL, LC_MESSAGES, LANG)
#include <chrono>
#include <string>

#include "link/ModuleLink.h"

namespace iom {

class ProfileFile;

struct LinkPreferences {
  bool verify_after_write = true;
  std::chrono::milliseconds answer_timeout = kDefaultAnswerTimeout;
  std::string language;  // "zh", "en" or "" (an unknown code read is taken as "")
};

// A missing file, section or key gives the default; a timeout outside 100 ms to 10
// minutes (only a hand-edited file holds one) is taken as the nearest of those.
LinkPreferences ReadLinkPreferences(const std::string& settings_path);
LinkPreferences LinkPreferencesIn(const ProfileFile& file);

// Stores the verify choice, keeping everything else in the file. False with `error`
// set when the file could not be written.
bool WriteVerifyAfterWrite(const std::string& settings_path, bool verify, std::string* error = nullptr);
// The same choice set in a loaded file, for a writer that saves it once.
void PutVerifyAfterWrite(ProfileFile& file, bool verify);
void PutLanguage(ProfileFile& file, const std::string& language);

}  // namespace iom
