#include "platform/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace iom {
namespace {

void SetError(std::string* error, const std::string& path, int err) {
  if (error) *error = path + ": " + std::strerror(err);
}

// Closes fd on scope exit unless released.
class FdGuard {
 public:
  explicit FdGuard(int fd) : m_fd(fd) {}
  ~FdGuard() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int get() const { return m_fd; }
  // Closes now and reports the error of close itself (0 on success).
  int Close() {
    int rc = ::close(m_fd) == 0 ? 0 : errno;
    m_fd = -1;
    return rc;
  }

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

// The file that a write to `path` should replace: the target of a symbolic link, so
// that the link itself survives.
std::string ResolveTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string target = real;
  std::free(real);
  return target;
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Creates a fresh temporary file beside `target`. Created with mode 0666 so that the
// process's umask applies, as it would to a new file.
int CreateTemporary(const std::string& target, std::string& temp_path) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = FolderOf(target);
  const std::size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = folder + "/." + base + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename is already done
  ::close(fd);
}

}  // namespace

ReadOutcome ReadWholeFile(const std::string& path, std::size_t max_bytes, std::string& bytes, std::string* error) {
  bytes.clear();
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
  // second buffer: a string grown by a read would double its room.
  bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t done = 0;
  // Read to the end even if the file grew meanwhile, but never beyond the limit.
  for (;;) {
    if (done > max_bytes) {
      bytes.clear();
      SetError(error, path, EFBIG);
      return ReadOutcome::Failed;
    }
    if (done == bytes.size()) bytes.resize(bytes.size() + 4096);
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      bytes.clear();
      SetError(error, path, err);
      return ReadOutcome::Failed;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > max_bytes) {
    bytes.clear();
    SetError(error, path, EFBIG);
    return ReadOutcome::Failed;
  }
  bytes.resize(done);
  return ReadOutcome::Read;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
  const std::string target = ResolveTarget(path);
  struct stat old;
  const bool had_old = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  std::string temp_path;
  int fd = CreateTemporary(target, temp_path);
  if (fd < 0) {
    SetError(error, target, errno);
    return false;
  }
  FdGuard guard(fd);
  auto fail = [&](int err) {
    SetError(error, target, err);
    if (guard.get() >= 0) guard.Close();
    ::unlink(temp_path.c_str());
    return false;
  };
  if (had_old) {
    // Keep who may read the file. Changing the owner needs privileges; without them the
    // new file simply belongs to us, as a newly written file would.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) { /* not permitted: keep ours */ }
    if (::fchmod(fd, old.st_mode & 07777) != 0) return fail(errno);
  }
  int err = 0;
  if (!WriteAll(fd, bytes, err)) return fail(err);
  if (::fsync(fd) != 0) return fail(errno);
  if ((err = guard.Close()) != 0) return fail(err);
  if (::rename(temp_path.c_str(), target.c_str()) != 0) return fail(errno);
  SyncFolder(FolderOf(target));
  return true;
}

}  // namespace iom
