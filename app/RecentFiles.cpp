// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/RecentFiles.h"

#include <algorithm>
#include <optional>

#include "app/SettingsLocation.h"
#include "platform/ProfileFile.h"

namespace iom {
namespace {

// Keeps a short list of paths in one section of a settings file. ReadRecentFiles and
// WriteRecentFiles load the file and leave the section to RecentFilesIn and PutRecentFiles, which
// work on a loaded ProfileFile. The other functions only transform lists in memory, so a changed
// list must still be written.
constexpr const char* kSectionRecent = "recent";
constexpr const char* kKeyPrefix = "file";

// Keys count from 1, so index 0 gives file1 and index 7 gives file8.
std::string Key(std::size_t index) { return kKeyPrefix + std::to_string(index + 1); }

}  // namespace

std::vector<std::string> ReadRecentFiles(const std::string& settings_path) {
  std::optional<ProfileFile> file = ProfileFile::Load(settings_path);
  return file ? RecentFilesIn(*file) : std::vector<std::string>();
}

std::vector<std::string> RecentFilesIn(const ProfileFile& file) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < kMaxRecentFiles; ++i) {
    std::string path = file.GetString(kSectionRecent, Key(i));
    // Skipped slots close up: file1=a, file2 empty, file3=a, file4=b gives {a, b}.
    if (!path.empty() && std::find(files.begin(), files.end(), path) == files.end()) files.push_back(std::move(path));
  }
  return files;
}

bool WriteRecentFiles(const std::string& settings_path, const std::vector<std::string>& files, std::string* error) {
  std::optional<ProfileFile> file = ProfileFile::Load(settings_path, error);
  if (!file) return false;
  PutRecentFiles(*file, files);
  return MakeSettingsFolder(settings_path, error) && file->Save(settings_path, error);
}

void PutRecentFiles(ProfileFile& file, const std::vector<std::string>& files) {
  // Every slot is set, since an old entry left behind a shorter list would return on the next
  // read.
  for (std::size_t i = 0; i < kMaxRecentFiles; ++i) file.Set(kSectionRecent, Key(i), i < files.size() ? files[i] : "");
}

std::vector<std::string> WithRecentFile(std::vector<std::string> files, const std::string& path) {
  // Removing first makes a known path move instead of repeat: {a, b, c} with c becomes {c, a, b}.
  files = WithoutRecentFile(std::move(files), path);
  files.insert(files.begin(), path);
  if (files.size() > kMaxRecentFiles) files.resize(kMaxRecentFiles);
  return files;
}

std::vector<std::string> WithoutRecentFile(std::vector<std::string> files, const std::string& path) {
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
  return files;
}

std::vector<std::string> RecentMenuTexts(const std::vector<std::string>& files) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < files.size(); ++i) texts.push_back(std::to_string(i + 1) + "  " + files[i]);
  return texts;
}

}  // namespace iom
