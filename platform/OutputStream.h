// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Output that goes out piece by piece: a report's lines, a trace, a journal, standard
// output. It follows the rule of OutputTarget, except that a regular file is added to
// (made when missing), never emptied: each piece is written as it comes.
//
// Every write goes out whole (a short write is continued, an interrupted one retried)
// or fails with its reason kept; a pipe or FIFO whose reader has gone gives EPIPE, and
// never ends the program with SIGPIPE, whatever the program does with that signal.
#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>

#include "platform/OutputTarget.h"

namespace iom {

// Writes all of `bytes` to `fd`; 0, or the errno of the failure. SIGPIPE is held back
// in the calling thread while it writes.
[[nodiscard]] int WriteInto(int fd, std::string_view bytes);

// For a program that prints one text and ends (--help, --version): writes `text` to
// standard output and closes it; 0, or the errno of what could not be written.
[[nodiscard]] int PrintAndCloseStandardOutput(std::string_view text);

class OutputStream {
 public:
  OutputStream() = default;
  ~OutputStream();  // closes what Open opened
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // Opens `path` to be written to. False with `error` ("<path>: <reason>") when the rule
  // refuses it or it cannot be opened.
  [[nodiscard]] bool Open(const std::string& path, std::string* error, OutputLinks links = OutputLinks::Follow);
  // The same for a target already resolved.
  [[nodiscard]] bool Open(const OutputTarget& target, std::string* error);
  // Writes to a descriptor the process has already (standard output); `name` is what
  // the messages call it. The descriptor is not closed.
  void Attach(int fd, std::string name);

  // Writes `bytes` whole. False with `error` ("<name>: <reason>") on failure; the first
  // failure's number is kept (Error()).
  [[nodiscard]] bool Write(std::string_view bytes, std::string* error = nullptr);
  // Closes what Open opened; false with `error` when the close reports a failure.
  [[nodiscard]] bool Close(std::string* error = nullptr);

  bool IsOpen() const { return m_fd >= 0; }
  bool IsFile() const { return m_file; }  // a regular file
  int fd() const { return m_fd; }
  const std::string& Name() const { return m_name; }
  int Error() const { return m_error; }  // 0, or the errno of the first failed write

 private:
  int m_fd = -1;
  bool m_own = false;
  bool m_file = false;
  int m_error = 0;
  std::string m_name;
};

// A std::streambuf over an OutputStream, for the std::ostream a program prints to. A
// write that fails makes the stream bad (and later output is dropped); the stream's
// Error() says why.
class OutputStreamBuf : public std::streambuf {
 public:
  explicit OutputStreamBuf(OutputStream& stream) : m_stream(stream) { setp(m_buffer, m_buffer + sizeof m_buffer); }
  ~OutputStreamBuf() override { sync(); }
  OutputStreamBuf(const OutputStreamBuf&) = delete;
  OutputStreamBuf& operator=(const OutputStreamBuf&) = delete;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;
  std::streamsize xsputn(const char* data, std::streamsize n) override;

 private:
  bool Drain();

  OutputStream& m_stream;
  char m_buffer[8192];
};

}  // namespace iom
