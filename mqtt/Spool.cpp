// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqtt/Spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/OutputTarget.h"
#include "platform/Sha256.h"
#include "platform/SystemErrorText.h"

namespace iom::mqtt {
namespace {

// Keeps each unsent result as one small JSON file, so that it outlives the process. Put writes an
// entry under a name derived from its id and notes the path in it; List reads the folder back into
// entries, and Remove deletes by the noted path. The folder is the only state, so a later run
// finds what an earlier one left.
std::filesystem::path StateHome() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && *state == '/') return state;
  const char* home = std::getenv("HOME");
  // With neither variable usable, the path becomes /.local/state.
  return std::filesystem::path(home != nullptr && *home != '\0' ? home : "/") / ".local" / "state";
}

}  // namespace

std::filesystem::path DefaultSpoolFolder() { return StateHome() / "iomconf" / "spool"; }
std::filesystem::path DefaultJobRecordFolder() { return StateHome() / "iomconf" / "jobs"; }

// 32 hex digits are the first 128 bits of the hash; with the ending, each name has 37 characters.
// List picks files by that ending, so the two must change together.
std::string SpoolFileName(const std::string& id) { return Sha256Hex(id).substr(0, 32) + ".json"; }

bool Spool::Put(SpoolEntry& entry, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(m_folder, ec);
  if (ec) {
    *error = m_folder.string() + ": " + SystemErrorText(ec);
    return false;
  }
  nlohmann::ordered_json j;
  j["id"] = entry.id;
  j["url"] = entry.url;
  // No CA file is written as null, which List reads back as none because it accepts only a string.
  j["ca_file"] = entry.ca_file ? nlohmann::ordered_json(*entry.ca_file) : nlohmann::ordered_json();
  j["topic"] = entry.topic;
  j["payload"] = entry.payload;
  const std::string text = j.dump() + "\n";
  const std::filesystem::path file = m_folder / SpoolFileName(entry.id);
  // Our own file in our own folder: whole or not at all, for its owner only, and a link
  // found under its name is replaced rather than written through.
  if (!WriteOutput(file.string(), text, error, OutputLinks::Own)) return false;
  // Set only after the write succeeded: an empty `file` tells Remove that there is nothing on
  // disk.
  entry.file = file.string();
  return true;
}

std::vector<SpoolEntry> Spool::List() const {
  std::vector<std::pair<std::filesystem::file_time_type, SpoolEntry>> found;
  std::error_code ec;
  // A folder that does not exist yet sets `ec` and gives an empty loop, hence no entries.
  for (const auto& item : std::filesystem::directory_iterator(m_folder, ec)) {
    if (item.path().extension() != ".json") continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The last argument turns exceptions off: text that is no JSON comes back as a discarded value
    // and is skipped.
    const auto j = nlohmann::json::parse(text.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("id") || !j.contains("url") || !j.contains("topic") ||
        !j.contains("payload"))
      continue;
    // The keys are present, but get throws when a value is not a string; such a file is passed
    // over and the rest are still read.
    try {
      SpoolEntry e;
      e.file = item.path().string();
      e.id = j.at("id").get<std::string>();
      e.url = j.at("url").get<std::string>();
      if (j.contains("ca_file") && j.at("ca_file").is_string()) e.ca_file = j.at("ca_file").get<std::string>();
      e.topic = j.at("topic").get<std::string>();
      e.payload = j.at("payload").get<std::string>();
      // The time of writing gives the order. If it cannot be read, the call returns the smallest
      // time and the entry sorts first.
      found.emplace_back(item.last_write_time(ec), std::move(e));
    } catch (const nlohmann::json::exception&) {
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<SpoolEntry> entries;
  for (auto& f : found) entries.push_back(std::move(f.second));
  return entries;
}

void Spool::Remove(const SpoolEntry& entry) {
  if (!entry.file.empty()) ::unlink(entry.file.c_str());
}

}  // namespace iom::mqtt
