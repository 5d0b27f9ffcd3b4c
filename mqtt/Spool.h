// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Results on their way to a broker, kept on disk until the broker has acknowledged
// them: $XDG_STATE_HOME/iomconf/spool/ (~/.local/state/iomconf/spool/ when
// XDG_STATE_HOME is unset, empty or not absolute). One file per result, named after
// the result's id, written whole under another name and then renamed, so that a file
// there is always complete; it holds the broker's URL (without any password), the CA
// file for TLS, the topic and the message. A result sent again has the same id, and
// replaces its file.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace iom::mqtt {

struct SpoolEntry {
  std::string file;  // where it is kept
  std::string id;
  std::string url;   // MqttUrl::Text()
  std::optional<std::string> ca_file;
  std::string topic;
  std::string payload;
};

// The largest file the spool reads: one result line, whose verify names at most every
// entry of a program (some megabytes for the largest program a module holds).
constexpr std::size_t kMaxSpoolEntryBytes = std::size_t{64} << 20;

// The spool folder for this user: from $XDG_STATE_HOME, else $HOME/.local/state.
std::filesystem::path DefaultSpoolFolder();
// The folder beside the spool where a station keeps the jobs it has done.
std::filesystem::path DefaultJobRecordFolder();

class Spool {
 public:
  explicit Spool(std::filesystem::path folder) : m_folder(std::move(folder)) {}

  const std::filesystem::path& Folder() const { return m_folder; }
  // Writes the entry (and sets its file). False with `error` when it cannot be kept.
  bool Put(SpoolEntry& entry, std::string* error);
  // Every entry waiting, oldest first; files that do not read (no regular file, larger
  // than kMaxSpoolEntryBytes, no entry) are passed over, each named with why in
  // `passed_over` (optional).
  std::vector<SpoolEntry> List(std::vector<std::string>* passed_over = nullptr) const;
  // Removes an entry that the broker has acknowledged.
  static void Remove(const SpoolEntry& entry);

 private:
  std::filesystem::path m_folder;
};

// A file name for an id: its SHA-256, so that any id makes a safe name of one length.
std::string SpoolFileName(const std::string& id);

}  // namespace iom::mqtt
