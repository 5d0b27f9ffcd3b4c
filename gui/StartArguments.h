// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The configurator's command line:
//   iomconf [--lan HOST:PORT] [--settings FILE] [FILE.qvl]
// `--lan HOST:PORT` only changes the start-up defaults of the LAN address and TCP port
// shown in the link settings; nothing is connected until the user connects.
// `--settings FILE` names the settings file (SettingsLocation). A project file opens
// at start-up in place of the last one; `--` ends the options, for a file named "-…".
#include <optional>
#include <string>
#include <vector>

#include "app/MainWindow.h"

namespace iom::gui {

struct StartArguments {
  std::string error;                     // not empty when the arguments were refused
  std::optional<std::string> settings;  // --settings FILE, as given
};

// What the arguments ask for before the toolkit starts: --help or --version, each
// answered at once and without a display. Options after `--` are file names.
enum class StartRequest { Run, Help, Version };
StartRequest FindStartRequest(const std::vector<std::string>& args);

// The arguments without the toolkit's own options (-platform NAME, -style NAME,
// -reverse …, each also with two dashes), so that ours can be checked before the
// toolkit starts: a wrong argument is then named even where no window can be shown.
// Nothing after `--` is taken out.
std::vector<std::string> WithoutToolkitOptions(const std::vector<std::string>& args);

// Reads the arguments after the program name (the toolkit's own options taken
// out) into `options`, whose edition is set: the serial-only edition has no LAN link
// and takes no --lan. The project file is made absolute against `current_directory`,
// so that it is saved and remembered under its full path.
StartArguments ParseStartArguments(const std::vector<std::string>& args, MainOptions& options,
                                   const std::string& current_directory = ".");

std::string StartUsage(Edition edition);

}  // namespace iom::gui
