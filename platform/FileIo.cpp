// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/SystemErrorText.h"
#include "platform/TemporaryFile.h"

namespace iom {
namespace {

void SetError(std::string* error, const std::string& path, int err) {
  if (error) *error = path + ": " + SystemErrorText(err);
}

// Closes fd on scope exit.
class FdGuard {
 public:
  explicit FdGuard(int fd) : m_fd(fd) {}
  ~FdGuard() { ::close(m_fd); }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;

 private:
  int m_fd;
};

bool WriteAll(int fd, std::string_view bytes, int& err) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

namespace {

// Reads the file into a buffer that `grow(room, kept)` makes `room` bytes large, keeping
// the first `kept`; `done` gets the number of bytes read.
template <typename Grow>
ReadOutcome ReadInto(const std::string& path, std::size_t max_bytes, Grow grow, std::size_t& done, std::string* error) {
  done = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return ReadOutcome::Missing;
    SetError(error, path, errno);
    return ReadOutcome::Failed;
  }
  FdGuard guard(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    SetError(error, path, errno);
    return ReadOutcome::Failed;
  }
  if (!S_ISREG(st.st_mode)) {
    SetError(error, path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return ReadOutcome::Failed;
  }
  if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
    SetError(error, path, EFBIG);
    return ReadOutcome::Failed;
  }
  // Room for one byte more than the file holds, so that reading to the end needs no
  // second buffer: a buffer grown by a read would double its room.
  std::size_t room = static_cast<std::size_t>(st.st_size) + 1;
  char* buffer = grow(room, 0);
  // Read to the end even if the file grew meanwhile, but never beyond the limit.
  for (;;) {
    if (done > max_bytes) {
      SetError(error, path, EFBIG);
      return ReadOutcome::Failed;
    }
    if (done == room) {
      room += 4096;
      buffer = grow(room, done);
    }
    ssize_t n = ::read(fd, buffer + done, room - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, path, errno);
      return ReadOutcome::Failed;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > max_bytes) {
    SetError(error, path, EFBIG);
    return ReadOutcome::Failed;
  }
  return ReadOutcome::Read;
}

}  // namespace

ReadOutcome ReadWholeFile(const std::string& path, std::size_t max_bytes, std::string& bytes, std::string* error) {
  bytes.clear();
  std::size_t done = 0;
  auto grow = [&bytes](std::size_t room, std::size_t) {
    bytes.resize(room);
    return bytes.data();
  };
  const ReadOutcome outcome = ReadInto(path, max_bytes, grow, done, error);
  bytes.resize(outcome == ReadOutcome::Read ? done : 0);
  return outcome;
}

void FileBytes::assign(std::string_view bytes) {
  std::copy(bytes.begin(), bytes.end(), Grow(bytes.size(), 0));
  m_size = bytes.size();
}

char* FileBytes::Grow(std::size_t capacity, std::size_t keep) {
  if (capacity > m_capacity) {
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    std::copy(m_data.get(), m_data.get() + keep, data.get());
    m_data = std::move(data);
    m_capacity = capacity;
  }
  return m_data.get();
}

ReadOutcome ReadWholeFile(const std::string& path, std::size_t max_bytes, FileBytes& bytes, std::string* error) {
  bytes.clear();
  std::size_t done = 0;
  auto grow = [&bytes](std::size_t room, std::size_t kept) { return bytes.Grow(room, kept); };
  const ReadOutcome outcome = ReadInto(path, max_bytes, grow, done, error);
  bytes.m_size = outcome == ReadOutcome::Read ? done : 0;
  return outcome;
}

namespace {

// Writes the file's new contents into a temporary of the given kind and puts it in the
// target's place; 0 or the errno of the failure.
int Replace(const std::string& target, const struct stat* old, std::string_view bytes, TemporaryFile::Kind kind,
            unsigned new_mode, bool& was_unnamed) {
  TemporaryFile temp;
  if (int err = temp.Open(target, kind, new_mode)) return err;
  was_unnamed = temp.unnamed();
  if (old != nullptr) {
    // Keep who may read the file. Changing the owner needs privileges; without them the
    // new file simply belongs to us, as a newly written file would.
    if (::fchown(temp.fd(), old->st_uid, old->st_gid) != 0) { /* not permitted: keep ours */ }
    if (::fchmod(temp.fd(), old->st_mode & 07777) != 0) return errno;
  }
  int err = 0;
  if (!WriteAll(temp.fd(), bytes, err)) return err;
  return temp.Commit();
}

// The folder refuses new files but the file itself may be written: its contents are
// replaced in place. `bytes` is the whole new content, already in memory, so nothing
// is read from the file once it is being overwritten. The room is taken first (where
// the file system can), so that a full disk is found before the old content is touched;
// the file is then written from its start, cut to the new length and flushed to disk.
// 0 or the errno of the failure.
int WriteInPlace(const std::string& target, std::string_view bytes) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  FdGuard guard(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  const auto size = static_cast<off_t>(bytes.size());
  if (size > st.st_size) {
    const int err = ::posix_fallocate(fd, 0, size);
    if (err != 0 && err != EOPNOTSUPP && err != EINVAL) return err;
  }
  int err = 0;
  if (!WriteAll(fd, bytes, err)) return err;
  if (::ftruncate(fd, size) != 0) return errno;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

bool FolderRefuses(int err) { return err == EACCES || err == EPERM; }

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error, unsigned new_mode) {
  const std::string& target = path;
  struct stat old;
  const bool had_old = ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const struct stat* kept = had_old ? &old : nullptr;
  bool was_unnamed = false;
  int err = Replace(target, kept, bytes, TemporaryFile::Kind::UnnamedIfPossible, new_mode, was_unnamed);
  // An unnamed file that could not be linked in (no /proc, say) is written again the
  // named way.
  if (err != 0 && was_unnamed) err = Replace(target, kept, bytes, TemporaryFile::Kind::Named, new_mode, was_unnamed);
  if (err != 0 && FolderRefuses(err)) {
    // A shared folder that only its owner may change, holding a file that we may write.
    // When the file refuses as well, the folder is named: it refused first.
    const int in_place = had_old ? WriteInPlace(target, bytes) : err;
    if (in_place == 0) return true;
    SetError(error, FolderRefuses(in_place) ? FolderOf(target) : target, FolderRefuses(in_place) ? err : in_place);
    return false;
  }
  if (err != 0) {
    SetError(error, target, err);
    return false;
  }
  return true;
}

}  // namespace iom
