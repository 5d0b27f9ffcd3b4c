#pragma once
// The configurator's command line. `--lan HOST:PORT` only changes the start-up
// defaults of the LAN address and TCP port shown in the link settings; nothing is
// connected until the user connects.
#include <string>
#include <vector>

#include "app/MainDialog.h"

namespace iom::gui {

struct StartArguments {
  bool help = false;
  std::string error;  // not empty when the arguments were refused
};

// Reads the arguments after the program name into `options`.
StartArguments ParseStartArguments(const std::vector<std::string>& args, MainOptions& options);

std::string StartUsage(const char* program);

}  // namespace iom::gui
