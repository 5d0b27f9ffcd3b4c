// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A temporary file beside a target file, that takes the target's place at once when
// committed and otherwise leaves nothing behind, even when the process dies first.
//
// Where the file system allows it, the file has no name until it is committed: it is
// made unnamed in the target's folder, linked in under a hidden name and renamed over
// the target, so that only a death between those two steps could leave the hidden
// name. Elsewhere it has that hidden name from the start. Either way the hidden names
// of processes that no longer run are removed whenever the next temporary for the same
// target is made, so a save killed midway leaves nothing for longer than until the
// next save of that file.
//
// Hidden names: ".<target's name>.tmp<process id>-<counter>".
#include <string>

namespace iom {

class TemporaryFile {
 public:
  enum class Kind { UnnamedIfPossible, Named };

  TemporaryFile() = default;
  ~TemporaryFile();  // discards the file unless it was committed
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Makes the file beside `target` with mode `mode` (0666 unless told) less the umask,
  // as a new file would get. Returns 0, or the errno of the failure.
  int Open(const std::string& target, Kind kind, unsigned mode = 0666);
  int fd() const { return m_fd; }
  bool unnamed() const { return m_unnamed; }

  // Closes the file and renames it over the target. Returns 0, or the errno of the
  // failure (the file is then discarded).
  int Commit();

 private:
  void Discard();

  std::string m_target;
  std::string m_path;  // its hidden name, once it has one
  int m_fd = -1;
  bool m_unnamed = false;
};

// The folder that holds the file at `path` ("." for a bare name).
std::string FolderOf(const std::string& path);

// Removes the hidden temporaries that processes which no longer run left beside
// `target`. Those of running processes (another program saving the same file) stay.
void RemoveStaleTemporaries(const std::string& target);

}  // namespace iom
