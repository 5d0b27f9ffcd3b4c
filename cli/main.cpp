// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#ifdef IOM_HAVE_PDF
#include "DocumentPainter.h"
#endif

int main(int argc, char** argv) {
#ifdef IOM_HAVE_PDF
  iom::gui::RegisterPdfWriter();  // export --format pdf
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  return iom::cli::Run(args, std::cout, std::cerr, std::cin);
}
