// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "platform/OutputStream.h"
#ifdef IOM_HAVE_PDF
#include "DocumentPainter.h"
#endif

int main(int argc, char** argv) {
  // A reader that goes away (`| head -1`) makes a write fail with EPIPE, which is told
  // and counted like any failed write, instead of ending the program in the middle of
  // a module's transfer.
  std::signal(SIGPIPE, SIG_IGN);
#ifdef IOM_HAVE_PDF
  iom::gui::RegisterPdfWriter();  // export --format pdf
#endif
  // A standard descriptor that was closed (`>&-`) is held by /dev/null, so that no file
  // the program opens takes its number; writes to a closed standard output still fail.
  const bool stdout_open = ::fcntl(STDOUT_FILENO, F_GETFD) >= 0;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) < 0) {
      const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (held >= 0 && held != fd) ::close(held);
    }
  }
  // Standard output through a stream that keeps the reason of a failed write, checked
  // once at the end (EndOutput).
  iom::OutputStream standard_output;
  standard_output.Attach(stdout_open ? STDOUT_FILENO : -1, "-");
  iom::OutputStreamBuf buffer(standard_output);
  std::ostream out(&buffer);
  if (::isatty(STDOUT_FILENO) == 1) out.setf(std::ios::unitbuf);  // a terminal sees each line as it comes
  std::cin.tie(&out);  // what was printed is out before a question waits for an answer
  std::vector<std::string> args(argv + 1, argv + argc);
  const int status = iom::cli::Run(args, out, std::cerr, std::cin);
  std::cin.tie(nullptr);
  return iom::cli::EndOutput(status, out, standard_output, std::cerr);
}
