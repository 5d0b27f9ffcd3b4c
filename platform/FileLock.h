// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An exclusive lock on a file, held as long as the object lives (flock). The system
// lets it go when the process ends, however it ends, so a lock that can be taken tells
// that its earlier holder no longer runs.
#include <memory>
#include <string>

namespace iom {

class FileLock {
 public:
  // Opens `path` (made when missing, mode 0600; never through a symbolic link) and
  // locks it without waiting. Returns
  // null when another holder has it or it cannot be opened; `err` (optional) gets the
  // errno (EWOULDBLOCK: held by another).
  static std::unique_ptr<FileLock> TryLock(const std::string& path, int* err = nullptr);
  // As TryLock, but only for a file that does not exist yet (O_EXCL): a fresh name.
  static std::unique_ptr<FileLock> CreateNew(const std::string& path, int* err = nullptr);
  // As TryLock (or CreateNew when `create_new`), for the file `name` in the folder open as
  // `folder_fd`, never through a symbolic link (ELOOP); path() gives `path`.
  static std::unique_ptr<FileLock> LockAt(int folder_fd, const std::string& name, std::string path, bool create_new,
                                          int* err = nullptr);

  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  const std::string& path() const { return m_path; }

 private:
  FileLock(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}
  static std::unique_ptr<FileLock> Open(const std::string& path, int flags, int* err);
  static std::unique_ptr<FileLock> Hold(std::string path, int fd, int* err);

  std::string m_path;
  int m_fd;
};

}  // namespace iom
