// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TemporaryFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string_view>

namespace iom {
namespace {

constexpr int kNameAttempts = 100;
// New names and the sweep for old ones both build on this mark through HiddenPrefix, so the two
// cannot drift apart.
constexpr std::string_view kTemporaryMark = ".tmp";

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "." + name + ".tmp": what every hidden name for this target starts with.
std::string HiddenPrefix(const std::string& target) {
  std::string prefix = ".";
  prefix += NameOf(target);
  prefix += kTemporaryMark;
  return prefix;
}

// A fresh hidden name beside the target.
std::string HiddenName(const std::string& target) {
  // Shared by the whole process and atomic, so two threads do not draw the same number. For
  // "/data/a.ini" in process 4321 the first name is "/data/.a.ini.tmp4321-0"; staying in the
  // target's folder keeps the final rename within one directory.
  static std::atomic<unsigned> counter{0};
  std::string name = FolderOf(target);
  name += '/';
  name += HiddenPrefix(target);
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(counter++);
  return name;
}

// The process id in a hidden name's tail "<pid>-<counter>", or 0 when the tail is not
// of that form.
pid_t ProcessOf(std::string_view tail) {
  const std::size_t dash = tail.find('-');
  // At most nine digits may stand before the dash, which keeps the number within pid_t. "4321-0"
  // gives 4321, while "4321-" gives 0.
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == tail.size()) return 0;
  long pid = 0;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (i == dash) continue;
    if (tail[i] < '0' || tail[i] > '9') return 0;
    if (i < dash) pid = pid * 10 + (tail[i] - '0');
  }
  return static_cast<pid_t>(pid);
}

// Signal 0 only tests whether the process exists. A failure such as EPERM still means it is there;
// ESRCH alone means it is gone.
bool ProcessRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename is already done
  ::close(fd);
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

TemporaryFile::~TemporaryFile() { Discard(); }

int TemporaryFile::Open(const std::string& target, Kind kind, unsigned mode) {
  Discard();
  m_target = target;
  RemoveStaleTemporaries(target);
  if (kind == Kind::UnnamedIfPossible) {
    // O_EXCL is left out because, together with O_TMPFILE, it would forbid the linkat in Commit.
    m_fd = ::open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
    if (m_fd >= 0) {
      m_unnamed = true;
      return 0;
    }
    // Not every file system makes unnamed files; the named way below works on all.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    m_path = HiddenName(target);
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (m_fd >= 0) return 0;
    // Forgotten at once, so that Discard cannot unlink a file this object did not create.
    m_path.clear();
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// The data is synced before the rename, so that after a crash the target's name does not stand for
// contents that never reached the disk. The first error is kept and returned, and the rename is
// then skipped.
int TemporaryFile::Commit() {
  int err = 0;
  if (::fsync(m_fd) != 0) err = errno;
  // An unnamed file gets its hidden name now, through the name the process's open
  // files have under /proc.
  const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
  for (int attempt = 0; err == 0 && m_unnamed && m_path.empty() && attempt < kNameAttempts; ++attempt) {
    std::string path = HiddenName(m_target);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      m_path = std::move(path);
    } else if (errno != EEXIST) {
      err = errno;
    }
  }
  if (err == 0 && m_path.empty()) err = EEXIST;
  const int fd = m_fd;
  // Cleared before the close, so that Discard on the error path does not close the same number
  // again.
  m_fd = -1;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(m_path.c_str(), m_target.c_str()) != 0) err = errno;
  if (err != 0) {
    Discard();
    return err;
  }
  m_path.clear();
  SyncFolder(FolderOf(m_target));
  return 0;
}

// May be called repeatedly, and finds nothing to remove after a successful Commit. An unnamed file
// that was never linked disappears when its descriptor closes.
void TemporaryFile::Discard() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (!m_path.empty()) ::unlink(m_path.c_str());
  m_path.clear();
  m_unnamed = false;
}

void RemoveStaleTemporaries(const std::string& target) {
  DIR* dir = ::opendir(FolderOf(target).c_str());
  if (dir == nullptr) return;
  const std::string prefix = HiddenPrefix(target);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    const pid_t pid = ProcessOf(name.substr(prefix.size()));
    // 0 marks a tail of another form, and this process's own files may belong to another
    // TemporaryFile still being written.
    if (pid <= 1 || pid == ::getpid() || ProcessRuns(pid)) continue;
    struct stat st;
    // The entry itself is examined, not what a link points to, and anything but a regular file is
    // left alone.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace iom
