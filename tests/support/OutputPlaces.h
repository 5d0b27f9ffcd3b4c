// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The places a writer of this program can be pointed at, and what the one rule of every
// writer (platform/OutputTarget.h) says of each: a table for the tests of every writer.
//
// Devices: as root a write that replaced a device would replace it for the whole
// machine, so the places hold device nodes of their own with the numbers of /dev/null
// and /dev/full (made with mknod); the system's own are used too, once every other place
// has passed. Without root the system's own are used (nobody else may replace them).
#include <functional>
#include <string>

namespace iom::test {

// A writer under test: writes to `path`, false with `error` when it could not.
struct Writer {
  const char* name;
  bool appends;  // adds to a file that is there (a report, a trace) instead of replacing it
  std::function<bool(const std::string& path, std::string* error)> write;
  // A file that is read back (the settings): a device, a FIFO or a descriptor is
  // refused and left as it is, instead of written into.
  bool refuses_streams = false;
  bool makes_folders = false;  // makes a missing folder (the settings' own)
};

// Runs `writer` once against each place, each in a fresh folder, and checks what the
// rule says: a file replaced (a new file, not the old one overwritten) or added to, a
// link followed and kept, a device or FIFO written into and still there, everything
// else refused with a message that names the path, nothing else replaced.
void CheckEveryPlace(const Writer& writer);

// A writer of a file of the program's own, in a folder of its own: it chooses the name,
// lets the test put something there (`plant`), then writes.
struct OwnWriter {
  const char* name;
  std::function<bool(const std::string& folder, const std::function<void(const std::string& path)>& plant,
                     std::string* error)>
      write;
};

// What others may have put under an own file's name: a link to another file (replaced,
// that file untouched), a FIFO, a device, a folder (refused, left as they are).
void CheckOwnPlaces(const OwnWriter& writer);

// Runs `write` as a user who is not root (nobody, in a child process) when we are
// root, else directly. Returns what `write` returned; "the child failed" when it died.
std::string AsUnprivilegedUser(const std::function<std::string()>& write);

}  // namespace iom::test
