#pragma once
// Command line of iomconf-cli.
#include <optional>
#include <string>
#include <vector>

#include "editions/Edition.h"

namespace iom::cli {

struct CliOptions {
  std::string command;
  std::vector<std::string> args;  // positional arguments after the command
  Edition edition = Edition::Full;
  std::optional<std::string> lan;   // HOST:PORT
  std::optional<std::string> port;  // COMn or a device path
  int address = 1;
  bool yes = false;
  double timeout_seconds = 5.0;
  std::optional<std::string> settings;  // --settings FILE, as given
  std::string settings_path;            // the settings file in use, decided by Run
  bool version = false;                 // --version: print the version line only
  bool verify = true;                // write and packets-write read back what they wrote
  std::optional<std::string> trace;  // a file for the frames on the line, "-" for stderr
};

// Parses argv[1..]. Returns nullopt and sets `error` on a bad command line.
std::optional<CliOptions> ParseCommandLine(const std::vector<std::string>& argv, std::string* error);

const char* UsageText();

}  // namespace iom::cli
