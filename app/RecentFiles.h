// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The projects opened or saved last, most recent first, kept in the settings file in a
// section of our own ([recent], keys file1 … file8) that other readers of the file pass
// over.
#include <string>
#include <vector>

namespace iom {

class ProfileFile;

constexpr std::size_t kMaxRecentFiles = 8;

// The list in the settings file at `settings_path`; empty and repeated entries are
// skipped. A missing file gives an empty list.
std::vector<std::string> ReadRecentFiles(const std::string& settings_path);
std::vector<std::string> RecentFilesIn(const ProfileFile& file);

// Writes the list (at most kMaxRecentFiles entries; the keys beyond it are emptied) and
// keeps everything else in the file. Returns false and sets `error` when the file could
// not be read or written.
bool WriteRecentFiles(const std::string& settings_path, const std::vector<std::string>& files,
                      std::string* error = nullptr);
// The same list set in a loaded file, for a writer that saves it once.
void PutRecentFiles(ProfileFile& file, const std::vector<std::string>& files);

// The list with `path` first, once, cut to kMaxRecentFiles.
std::vector<std::string> WithRecentFile(std::vector<std::string> files, const std::string& path);
// The list without `path`.
std::vector<std::string> WithoutRecentFile(std::vector<std::string> files, const std::string& path);

// The texts of the 最近打开 menu: each file with its number.
std::vector<std::string> RecentMenuTexts(const std::vector<std::string>& files);

}  // namespace iom
