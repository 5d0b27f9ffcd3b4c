// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/OutputTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/FileIo.h"
#include "platform/Format.h"
#include "platform/OutputStream.h"
#include "platform/SystemErrorText.h"
#include "platform/TemporaryFile.h"
#include "platform/Translate.h"

namespace iom {
namespace {

// Links followed one after the other before giving up, as the system does (ELOOP).
constexpr int kMaxLinkHops = 40;
// A new file of the program's own: for its owner only.
constexpr unsigned kOwnFileMode = 0600;
constexpr unsigned kNewFileMode = 0666;

std::nullopt_t Refuse(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return std::nullopt;
}

std::nullopt_t Refuse(std::string* error, const std::string& path, int err) {
  return Refuse(error, path + ": " + SystemErrorText(err));
}

std::optional<int> DescriptorNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int fd = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    fd = fd * 10 + (c - '0');
  }
  return fd;
}

// The descriptor of this process that `path` names (/dev/stdout, /dev/fd/1,
// /proc/self/fd/1 …), or nullopt when it names none.
std::optional<int> OwnDescriptor(std::string_view path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  const std::string self = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
                                  std::string_view("/proc/thread-self/fd/"), std::string_view(self)}) {
    if (path.starts_with(prefix)) return DescriptorNumber(path.substr(prefix.size()));
  }
  return std::nullopt;
}

std::optional<OutputTarget> DescriptorTarget(const std::string& path, int fd, std::string* error) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return Refuse(error, path, EBADF);
  OutputTarget target;
  target.kind = OutputTarget::Kind::Descriptor;
  target.path = path;
  target.fd = fd;
  return target;
}

// A link that another user made in a folder that everybody may write and that keeps
// each one's files their own (sticky, as /tmp): the system follows such a link for
// nobody but its owner and the folder's owner, and neither do we.
bool PlantedInSharedFolder(const std::string& link, const struct stat& st) {
  struct stat folder {};
  if (::stat(FolderOf(link).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return shared && st.st_uid != ::geteuid() && st.st_uid != folder.st_uid;
}

bool ReadLink(const std::string& link, std::string& to) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      to.assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

OutputTarget FileTarget(const std::string& path, bool exists, unsigned mode) {
  OutputTarget target;
  target.path = path;
  target.exists = exists;
  target.new_mode = mode;
  return target;
}

std::optional<OutputTarget> ResolveOwn(const std::string& path, std::string* error) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return FileTarget(path, false, kOwnFileMode);
    return Refuse(error, path, errno);
  }
  // A link here was not made by this program: it is replaced, never written through.
  if (S_ISLNK(st.st_mode)) return FileTarget(path, false, kOwnFileMode);
  if (S_ISREG(st.st_mode)) return FileTarget(path, true, kOwnFileMode);
  if (S_ISDIR(st.st_mode)) return Refuse(error, path, EISDIR);
  return Refuse(error, Format(Tr("%s: 不是普通文件，不会被替换"), path.c_str()));
}

}  // namespace

std::optional<OutputTarget> ResolveOutput(const std::string& path, OutputLinks links, std::string* error) {
  if (path.empty()) return Refuse(error, path, ENOENT);
  if (links == OutputLinks::Own) return ResolveOwn(path, error);
  std::string at = path;
  bool via_link = false;
  for (int hop = 0;; ++hop) {
    if (const std::optional<int> fd = OwnDescriptor(at)) return DescriptorTarget(path, *fd, error);
    struct stat st {};
    const bool found = ::lstat(at.c_str(), &st) == 0;
    if (!found && errno != ENOENT) return Refuse(error, at, errno);
    if (found && S_ISLNK(st.st_mode)) {
      if (hop == kMaxLinkHops) return Refuse(error, path, ELOOP);
      if (PlantedInSharedFolder(at, st))
        return Refuse(error, Format(Tr("%s: 这是其他用户在共享文件夹中建立的符号链接，不会跟随"), at.c_str()));
      std::string to;
      if (!ReadLink(at, to)) return Refuse(error, at, errno);
      // A relative link is relative to its own folder.
      at = to.starts_with('/') || at.find('/') == std::string::npos ? to : FolderOf(at) + "/" + to;
      via_link = true;
      continue;
    }
    if (!found || S_ISREG(st.st_mode)) {
      // Through a link, the file's folder must take the new file beside it: a link
      // into a folder we may not write is no way to overwrite what is there.
      const std::string folder = FolderOf(at);
      if (via_link && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int err = errno;
        if (err != ENOENT)
          return Refuse(error, Format(Tr("%s: 符号链接指向 %s，它所在的文件夹不能写入（%s）"), path.c_str(), at.c_str(),
                                      SystemErrorText(err).c_str()));
      }
      return FileTarget(at, found, kNewFileMode);
    }
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
      OutputTarget target;
      target.kind = OutputTarget::Kind::Stream;
      target.path = at;
      return target;
    }
    if (S_ISDIR(st.st_mode)) return Refuse(error, at, EISDIR);
    return Refuse(error, Format(Tr("%s: 不是普通文件、字符设备或 FIFO，不会写入"), at.c_str()));
  }
}

bool WriteOutput(const OutputTarget& target, std::string_view bytes, std::string* error) {
  if (target.kind == OutputTarget::Kind::File) return WriteFileAtomically(target.path, bytes, error, target.new_mode);
  OutputStream stream;
  if (!stream.Open(target, error)) return false;
  const bool written = stream.Write(bytes, error);
  std::string close_error;
  const bool closed = stream.Close(&close_error);
  if (written && !closed && error) *error = close_error;
  return written && closed;
}

bool WriteOutput(const std::string& path, std::string_view bytes, std::string* error, OutputLinks links) {
  const std::optional<OutputTarget> target = ResolveOutput(path, links, error);
  return target && WriteOutput(*target, bytes, error);
}

bool WritesInto(const std::string& path) {
  const std::optional<OutputTarget> target = ResolveOutput(path, OutputLinks::Follow);
  return target && target->kind != OutputTarget::Kind::File;
}

}  // namespace iom
