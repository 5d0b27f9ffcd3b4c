// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PrivateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/Format.h"
#include "platform/SystemErrorText.h"
#include "platform/Translate.h"

namespace iom {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
// Any bit for group or others: 0755 & 0077 is 0055, so such a folder is tightened.
constexpr mode_t kOthersBits = 0077;
// Temporaries: ".<name>.tmp<process id>-<counter>".
constexpr std::string_view kTempMark = ".tmp";

std::string ErrorText(const std::string& path, int err) { return path + ": " + SystemErrorText(err); }

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

// Sets err only on failure, so the caller's 0 stands for success.
bool WriteAll(int fd, std::string_view bytes, int& err) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The process id keeps processes apart and the atomic counter keeps threads and repeated writes
// apart. For "a.txt" in process 1234 the first name is ".a.txt.tmp1234-0".
std::string TempName(std::string_view name) {
  static std::atomic<unsigned> counter{0};
  return "." + std::string(name) + std::string(kTempMark) + std::to_string(::getpid()) + "-" +
         std::to_string(counter++);
}

// The process that made temporary `name`, when the name is one of ours.
std::optional<pid_t> TempOwner(const std::string& name) {
  if (name.empty() || name[0] != '.') return std::nullopt;
  // The last mark counts, since the file's own name may hold one: ".x.tmp.tmp12-0" gives owner 12.
  const std::size_t mark = name.rfind(kTempMark);
  if (mark == std::string::npos) return std::nullopt;
  const std::size_t dash = name.find('-', mark);
  if (dash == std::string::npos) return std::nullopt;
  const std::string digits = name.substr(mark + kTempMark.size(), dash - mark - kTempMark.size());
  // At most nine digits, so that the number fits pid_t. A name without digits, such as ".x.tmp-1",
  // is not taken for a temporary.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
    return std::nullopt;
  return static_cast<pid_t>(std::atol(digits.c_str()));
}

// Makes the folders above `path` that are missing, private.
void MakeParents(const fs::path& path) {
  fs::path made;
  std::error_code ec;
  // For "/a/b/c" this tries "/", "/a" and "/a/b". Failures are not told here: the mkdir of the
  // last folder in Open then fails and gives the reason.
  for (const fs::path& part : path.parent_path()) {
    made /= part;
    if (!fs::is_directory(made, ec)) ::mkdir(made.c_str(), kFolderMode);
  }
}

}  // namespace

std::unique_ptr<PrivateFolder> PrivateFolder::Open(const std::string& path, std::string* error) {
  MakeParents(fs::path(path));
  if (::mkdir(path.c_str(), kFolderMode) != 0 && errno != EEXIST) {
    SetError(error, ErrorText(path, errno));
    return nullptr;
  }
  // O_NOFOLLOW refuses a link only at the last part of the path. The file operations below work
  // relative to this descriptor, so they stay in this folder even if the path is later renamed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    struct stat st;
    // The errno of the open does not reliably tell a link from another thing that is no folder, so
    // the name itself is looked at.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      SetError(error, Format(Tr("%s：是符号链接，不用作本程序的文件夹"), path.c_str()));
    } else {
      SetError(error, ErrorText(path, err == ELOOP ? ENOTDIR : err));
    }
    return nullptr;
  }
  // From here the object owns fd, and each early return closes it through the destructor.
  std::unique_ptr<PrivateFolder> folder(new PrivateFolder(path, fd));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    SetError(error, ErrorText(path, errno));
    return nullptr;
  }
  // Comes before the fchmod, which changes only a folder of one's own.
  if (st.st_uid != ::geteuid()) {
    SetError(error, Format(Tr("%s：属于其他用户，不用作本程序的文件夹"), path.c_str()));
    return nullptr;
  }
  if ((st.st_mode & kOthersBits) != 0 && ::fchmod(fd, kFolderMode) != 0) {
    SetError(error, ErrorText(path, errno));
    return nullptr;
  }
  // What a write killed midway left: temporaries of processes that no longer run.
  for (const std::string& name : folder->Names()) {
    const std::optional<pid_t> owner = TempOwner(name);
    // Signal 0 sends nothing and only asks whether the process exists. Just ESRCH means it is
    // gone; EPERM means it runs under another user, and its temporary stays.
    if (owner && ::kill(*owner, 0) != 0 && errno == ESRCH) folder->Remove(name);
  }
  return folder;
}

PrivateFolder::~PrivateFolder() { ::close(m_fd); }

std::string PrivateFolder::PathOf(std::string_view name) const { return (fs::path(m_path) / name).string(); }

bool PrivateFolder::WriteFile(std::string_view name, std::string_view bytes, std::string* error) const {
  // A file (or a link, which is replaced) may stand at the name; anything else is not ours
  // to replace.
  if (int err = CheckReplaceable(name)) {
    SetError(error, err == EEXIST ? Format(Tr("%s: 不是普通文件，不会被替换"), PathOf(name).c_str())
                                  : ErrorText(PathOf(name), err));
    return false;
  }
  // Written under a temporary name in the same folder, so that the rename is atomic and a reader
  // sees the old content or the new, never a part.
  const std::string temp = TempName(name);
  const int fd = ::openat(m_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (fd < 0) {
    SetError(error, ErrorText(PathOf(temp), errno));
    return false;
  }
  int err = 0;
  // The content must be on disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  if (WriteAll(fd, bytes, err) && ::fsync(fd) != 0) err = errno;
  // Closed in every case, but an earlier error is the one reported.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::renameat(m_fd, temp.c_str(), m_fd, std::string(name).c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlinkat(m_fd, temp.c_str(), 0);
    SetError(error, ErrorText(PathOf(name), err));
    return false;
  }
  ::fsync(m_fd);  // the new name itself on disk
  return true;
}

ReadOutcome PrivateFolder::ReadFile(std::string_view name, std::size_t max_bytes, std::string& bytes,
                                    std::string* error) const {
  bytes.clear();
  const std::string path = PathOf(name);
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the type check below then
  // refuses it.
  const int fd = ::openat(m_fd, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is no failure, so error is left untouched.
    if (errno == ENOENT) return ReadOutcome::Missing;
    SetError(error, errno == ELOOP ? Format(Tr("%s：是符号链接"), path.c_str()) : ErrorText(path, errno));
    return ReadOutcome::Failed;
  }
  struct stat st;
  std::string problem;
  if (::fstat(fd, &st) != 0) {
    problem = ErrorText(path, errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = ErrorText(path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  } else if (st.st_uid != ::geteuid()) {
    problem = Format(Tr("%s：属于其他用户"), path.c_str());
  } else if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
    // Refuses a large file before reading any of it. A file of exactly max_bytes is still
    // accepted.
    problem = ErrorText(path, EFBIG);
  }
  char buffer[65536];
  // Skipped when a check above has set a problem, so both ways meet at the one close below.
  while (problem.empty()) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) problem = ErrorText(path, errno);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // Checked again while reading, as the file may have grown since the fstat.
    if (bytes.size() > max_bytes) problem = ErrorText(path, EFBIG);
  }
  ::close(fd);
  if (problem.empty()) return ReadOutcome::Read;
  // A failed read hands out no partial content.
  bytes.clear();
  SetError(error, std::move(problem));
  return ReadOutcome::Failed;
}

bool PrivateFolder::Exists(std::string_view name) const {
  struct stat st;
  // Looks at the name itself, so a link counts even when it points to nothing. Any failure, not
  // just a missing name, gives false.
  return ::fstatat(m_fd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int PrivateFolder::CheckReplaceable(std::string_view name) const {
  struct stat st;
  // 0 means that the name is free or may be replaced; EEXIST stands for a folder, FIFO, socket or
  // device.
  if (::fstatat(m_fd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
  return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? 0 : EEXIST;
}

int PrivateFolder::Rename(std::string_view from, std::string_view to) const {
  // A plain rename would silently replace a FIFO or a socket at the new name.
  if (int err = CheckReplaceable(to)) return err;
  return ::renameat(m_fd, std::string(from).c_str(), m_fd, std::string(to).c_str()) == 0 ? 0 : errno;
}

int PrivateFolder::MoveInto(const PrivateFolder& into, std::string_view name) const {
  const std::string n(name);
  // Unlike Rename, this checks nothing at the target: a file of that name there is replaced.
  // Folders on different file systems give EXDEV.
  return ::renameat(m_fd, n.c_str(), into.m_fd, n.c_str()) == 0 ? 0 : errno;
}

// Without AT_REMOVEDIR this removes no folder. Failures are not reported, so a name already gone
// does no harm.
void PrivateFolder::Remove(std::string_view name) const { ::unlinkat(m_fd, std::string(name).c_str(), 0); }

// The names are collected before they are returned, so a caller may remove files while going
// through them. A folder that cannot be read gives an empty list.
std::vector<std::string> PrivateFolder::Names() const {
  std::vector<std::string> names;
  // A description of its own, so that reading it moves no shared position.
  const int fd = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  // On success the DIR owns fd and closedir closes it; only on failure must it be closed by hand.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

std::unique_ptr<FileLock> PrivateFolder::Lock(std::string_view name, bool create_new, int* err) const {
  return FileLock::LockAt(m_fd, std::string(name), PathOf(name), create_new, err);
}

}  // namespace iom
