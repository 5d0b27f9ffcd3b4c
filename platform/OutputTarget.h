// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one rule every writer of this program follows for a path it is given:
//
//  - a regular file, or a name where nothing is yet, is replaced atomically
//    (WriteFileAtomically): the old file or the new one, never a mix;
//  - a character device (/dev/null, a terminal) or a FIFO is written into: nothing is
//    renamed or cut short, each write's error is told ("/dev/full: 设备上没有空间"),
//    and a FIFO that no program reads is refused at once instead of waiting for ever;
//  - the program's own descriptors named as files (/dev/stdout, /dev/stderr,
//    /dev/fd/N, /proc/self/fd/N) are written into as they are, like "-";
//  - a symbolic link is followed: to a regular file in a folder that may be written
//    (that file is replaced and the link stays a link), or to a device or FIFO (written
//    into). A link into a folder that may not be written is refused, and so is a link
//    that another user made in a shared folder (sticky and writable by all, as /tmp),
//    which the system itself would not follow for an open;
//  - anything else (a folder, a socket, a block device) is never written or replaced.
//
// The program's own files in its own folders (recovery copies, the spool, a station's
// records) follow a stricter form, OutputLinks::Own: a link found there is never
// followed but replaced by the file itself, anything but a regular file is refused,
// and a new file may be read by its owner only.
//
// Messages have the form "<path>: <reason>".
#include <optional>
#include <string>
#include <string_view>

namespace iom {

enum class OutputLinks {
  Follow,  // a path the user gave
  Own,     // a file of the program's own in its own folder
};

// What a path names for a writer, decided before anything is written.
struct OutputTarget {
  enum class Kind {
    File,        // replaced atomically
    Stream,      // a character device or a FIFO, written into
    Descriptor,  // one of this process's open descriptors, written into
  };
  Kind kind = Kind::File;
  std::string path;     // File: the file itself (links resolved); Stream: the device or FIFO
  int fd = -1;          // Descriptor: the descriptor
  bool exists = false;  // File: a regular file is there already
  unsigned new_mode = 0666;  // File: the permission bits of a new file (less the umask)
};

// Where a write to `path` goes, or nullopt with `error` set when the rule refuses it.
[[nodiscard]] std::optional<OutputTarget> ResolveOutput(const std::string& path, OutputLinks links,
                                                        std::string* error = nullptr);

// Writes `bytes` as the whole content of the target. False with `error` set on failure;
// a file is then as it was.
[[nodiscard]] bool WriteOutput(const OutputTarget& target, std::string_view bytes, std::string* error = nullptr);
// ResolveOutput and WriteOutput in one.
[[nodiscard]] bool WriteOutput(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                               OutputLinks links = OutputLinks::Follow);

// True when a write to `path` goes into a device, a FIFO or a descriptor rather than a
// file (false when it would be refused as well).
bool WritesInto(const std::string& path);

}  // namespace iom
