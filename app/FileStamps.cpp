// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FileStamps.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/Sha256.h"

namespace iom {

std::optional<FileStamps::Stat> FileStamps::StatOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  Stat s;
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  return s;
}

// One file under its names: "p.qvl", "./p.qvl" and a link to it are the same file.
std::string FileStamps::Key(const std::string& path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

void FileStamps::Remember(const std::string& path, const std::string& sha256) {
  const std::optional<Stat> stat = StatOf(path);
  if (!stat) {
    m_stamps.erase(Key(path));
    return;
  }
  m_stamps[Key(path)] = Stamp{*stat, sha256, std::nullopt};
}

DiskChange FileStamps::Check(const std::string& path) { return Compare(path, /*quick=*/false); }
DiskChange FileStamps::Look(const std::string& path) { return Compare(path, /*quick=*/true); }

DiskChange FileStamps::Compare(const std::string& path, bool quick) {
  const auto known = m_stamps.find(Key(path));
  if (known == m_stamps.end()) return DiskChange::Unknown;
  Stamp& stamp = known->second;
  const std::optional<Stat> now = StatOf(path);
  if (!now) return DiskChange::Gone;
  if (quick && (*now == stamp.stat || now == stamp.told)) return DiskChange::Same;
  DiskChange change = DiskChange::Changed;
  if (now->size == stamp.stat.size) {
    // The same size: the bytes decide (a change within the time's resolution keeps the
    // time; a file touched keeps its bytes).
    const std::optional<std::string> sha256 = Sha256OfFile(path);
    if (!sha256) return DiskChange::Gone;
    if (*sha256 == stamp.sha256) change = DiskChange::Same;
  }
  if (change == DiskChange::Same) stamp.stat = *now;
  else if (quick) stamp.told = now;
  return change;
}

}  // namespace iom
