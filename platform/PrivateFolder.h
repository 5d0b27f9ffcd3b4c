// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A folder of this user's own, for the files a program keeps for itself (the recovery
// copies): only this user may enter it, and nothing in it is ever written, read or
// locked through a symbolic link. The folder is held open, and every file is named
// relative to it, so that the folder cannot be swapped for another while it is used.
//
// A file is put in place as a whole: its bytes go into a new file of the folder (made
// exclusively, mode 0600), are flushed to disk, and that file is renamed over the name.
// Whatever stood under the name before (an older file, a link someone planted) is
// replaced, never written through, and a reader meets either the old file or the new
// one whole.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileIo.h"
#include "platform/FileLock.h"

namespace iom {

class PrivateFolder {
 public:
  // Opens the folder at `path`, made (with the folders above it, mode 0700) when it is
  // missing. A folder of ours that others may enter is made private (0700). Refused
  // (null, `error` says why): a symbolic link, anything that is not a folder, a folder
  // of another user, a folder that cannot be made or opened.
  static std::unique_ptr<PrivateFolder> Open(const std::string& path, std::string* error);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::string& Path() const { return m_path; }
  // The full path of the file `name` in the folder (for messages and tests).
  std::string PathOf(std::string_view name) const;

  // Puts `bytes` in place as the file `name` (see above). False with `error` set when
  // it could not be; the file under the name is then as it was.
  bool WriteFile(std::string_view name, std::string_view bytes, std::string* error) const;
  // Reads the file `name` whole. Refused (Failed): a symbolic link, anything but a
  // regular file, a file of another user, a file larger than `max_bytes`.
  ReadOutcome ReadFile(std::string_view name, std::size_t max_bytes, std::string& bytes, std::string* error) const;
  // Whether anything (a link included) stands under the name.
  bool Exists(std::string_view name) const;
  // Renames `from` to `to` in this folder, or into folder `into`; a link is moved as
  // the link it is. 0 or the errno of the failure; EEXIST when something other than a
  // file or a link stands at `to` (a FIFO, a device, a folder is never replaced).
  int Rename(std::string_view from, std::string_view to) const;
  int MoveInto(const PrivateFolder& into, std::string_view name) const;
  // Deletes the name (a link is deleted, never what it points to).
  void Remove(std::string_view name) const;
  // The names the folder holds, "." and ".." not included.
  std::vector<std::string> Names() const;
  // Locks the file `name` as FileLock::TryLock does (or CreateNew, for a fresh name),
  // never through a link: a link under the name is refused (ELOOP).
  std::unique_ptr<FileLock> Lock(std::string_view name, bool create_new, int* err = nullptr) const;

 private:
  // 0 when `name` is free, a file or a link; EEXIST for anything else; else the errno.
  int CheckReplaceable(std::string_view name) const;
  PrivateFolder(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}

  std::string m_path;
  int m_fd;
};

}  // namespace iom
