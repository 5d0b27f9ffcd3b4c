// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a window last read from or wrote to each project file: its size, time of change,
// identity (device and inode) and the SHA-256 digest of its bytes. A save asks first
// when the file on disk is no longer that one (another window or program saved over
// it meanwhile), and the window's timer notices such a change while it is idle.
//
// The digest decides: a file whose time changed but whose bytes are the same (touched,
// or saved again with the same program) is the same, and its new time is remembered. A
// different size is a change without reading the file; the timer's look reads the file
// only when its size, time or identity changed.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace iom {

enum class DiskChange {
  Same,     // the bytes this window read or wrote are on disk
  Changed,  // other bytes are there now
  Gone,     // there is no file under that name any more (or it cannot be read)
  Unknown,  // this window never read or wrote that file
};

class FileStamps {
 public:
  // The file at `path` holds the bytes with digest `sha256`, as this window has just
  // read or written them; its size and time are taken now.
  void Remember(const std::string& path, const std::string& sha256);
  // A save is about to replace the file: whether it still holds what was remembered.
  DiskChange Check(const std::string& path);
  // The same for the timer, news only: reads the file only when its size, time or
  // identity moved, and says Changed once for each new state of the file (after that,
  // Same until it changes again or is remembered anew).
  DiskChange Look(const std::string& path);

 private:
  struct Stat {
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const Stat&) const = default;
  };
  struct Stamp {
    Stat stat;
    std::string sha256;
    std::optional<Stat> told;  // the changed file Look has reported
  };
  static std::optional<Stat> StatOf(const std::string& path);
  static std::string Key(const std::string& path);
  DiskChange Compare(const std::string& path, bool quick);

  std::map<std::string, Stamp> m_stamps;
};

}  // namespace iom
