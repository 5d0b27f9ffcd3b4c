// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole-file reading with a size limit, and atomic replacement of a file's contents.
// Errors are reported as "<path>: <the system's error text>".
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace iom {

enum class ReadOutcome {
  Read,     // `bytes` holds the whole file
  Missing,  // the file (or a folder on its path) does not exist
  Failed,   // it exists but could not be read, is not a regular file, or is too large
};

// Reads the regular file at `path` whole. Never blocks on a FIFO or device: anything
// but a regular file is refused. A file larger than `max_bytes` is refused.
ReadOutcome ReadWholeFile(const std::string& path, std::size_t max_bytes, std::string& bytes,
                          std::string* error = nullptr);

// The bytes of a file read whole, for large files kept as they were read: unlike a
// string, its room is not cleared before the file's bytes are read into it.
class FileBytes {
 public:
  FileBytes() = default;
  explicit FileBytes(std::string_view bytes) { assign(bytes); }
  void assign(std::string_view bytes);
  void clear() { m_size = 0; }
  const char* data() const { return m_data.get(); }
  std::size_t size() const { return m_size; }
  std::size_t capacity() const { return m_capacity; }
  operator std::string_view() const { return {m_data.get(), m_size}; }

 private:
  friend ReadOutcome ReadWholeFile(const std::string&, std::size_t, FileBytes&, std::string*);
  // Room for `capacity` bytes, the first `keep` of them kept.
  char* Grow(std::size_t capacity, std::size_t keep);

  std::unique_ptr<char[]> m_data;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

// The same, into FileBytes.
ReadOutcome ReadWholeFile(const std::string& path, std::size_t max_bytes, FileBytes& bytes,
                          std::string* error = nullptr);

// Replaces the file at `path` with `bytes`: writes a temporary file in the same folder,
// flushes it to disk and renames it over the target, so that the target is at every
// moment either the old file or the new one, never a half-written mix. The temporary
// is unnamed until then where the file system allows, and what a killed save left is
// removed by the next one (see TemporaryFile). The old file's permission bits (and
// owner, where allowed) are kept; a new file gets `new_mode` less the umask. On
// failure the temporary file is removed, the target is untouched, false is returned
// and `error` says why.
//
// `path` names the file itself: a symbolic link there is replaced, not followed. This
// is the regular file's part of the rule that every writer follows: a path from
// outside goes through WriteOutput (platform/OutputTarget.h), which follows links and
// writes into devices and FIFOs instead.
//
// A folder that refuses new files (a shared folder only its owner may change) cannot
// hold the temporary: an existing file that may be written is then overwritten in
// place (room taken first, written, cut to length, flushed), which is not atomic. When
// that cannot be done either, `error` names the folder.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                                       unsigned new_mode = 0666);

}  // namespace iom
