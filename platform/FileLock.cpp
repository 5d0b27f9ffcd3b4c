// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace iom {

// Each way of opening a lock file ends in Hold, which owns the descriptor from then on: it locks
// it without waiting and wraps it in a FileLock, or closes it and returns null.
std::unique_ptr<FileLock> FileLock::Hold(std::string path, int fd, int* err) {
  if (fd < 0) {
    if (err) *err = errno;
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved before close, which may change errno.
    if (err) *err = errno;
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<FileLock>(new FileLock(std::move(path), fd));
}

std::unique_ptr<FileLock> FileLock::Open(const std::string& path, int flags, int* err) {
  // A lock file is the program's own: a link under its name is not followed (ELOOP).
  return Hold(path, ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | flags, 0600), err);
}

std::unique_ptr<FileLock> FileLock::LockAt(int folder_fd, const std::string& name, std::string path, bool create_new,
                                           int* err) {
  const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_CREAT | (create_new ? O_EXCL : 0);
  return Hold(std::move(path), ::openat(folder_fd, name.c_str(), flags, 0600), err);
}

std::unique_ptr<FileLock> FileLock::TryLock(const std::string& path, int* err) { return Open(path, O_CREAT, err); }

std::unique_ptr<FileLock> FileLock::CreateNew(const std::string& path, int* err) {
  // With O_EXCL an existing file fails with EEXIST, even when nobody holds its lock.
  return Open(path, O_CREAT | O_EXCL, err);
}

// The file is not removed: it stays on disk, and the lock goes with the descriptor.
FileLock::~FileLock() { ::close(m_fd); }

}  // namespace iom
