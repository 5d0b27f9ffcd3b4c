#pragma once
// The configurator's command line. `--lan HOST:PORT` only changes the start-up
// defaults of the LAN address and TCP port shown in the link settings; nothing is
// connected until the user connects.
#include <string>
#include <vector>

#include "app/MainDialog.h"

namespace iom::gui {

struct StartArguments {
  std::string error;  // not empty when the arguments were refused
};

// Reads the arguments after the program name (the toolkit's own options already taken
// out; --help is answered before the toolkit starts) into `options`, whose edition is
// set: the serial-only edition has no LAN link and takes no --lan.
StartArguments ParseStartArguments(const std::vector<std::string>& args, MainOptions& options);

std::string StartUsage(Edition edition);

}  // namespace iom::gui
