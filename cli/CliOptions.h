// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Command line of iomconf-cli.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editions/Edition.h"
#include "batch/Targets.h"
#include "link/ModuleLink.h"

namespace iom::cli {

using batch::LinkKind;
using batch::LinkSpec;

// One --port or --lan as given, with the --address list that followed it.
struct LinkArg {
  LinkKind kind = LinkKind::Serial;
  std::string text;  // COMn, a device path, or HOST:PORT
  std::optional<std::vector<std::uint8_t>> addresses;
};

struct CliOptions {
  std::string command;
  std::vector<std::string> args;  // positional arguments after the command
  Edition edition = Edition::Full;
  std::optional<std::string> lan;   // HOST:PORT
  std::optional<std::string> port;  // COMn or a device path
  int address = 1;
  bool yes = false;
  double timeout_seconds = std::chrono::duration<double>(kDefaultAnswerTimeout).count();
  std::optional<std::string> settings;  // --settings FILE, as given
  std::string settings_path;            // the settings file in use, decided by Run
  bool version = false;                 // --version: print the version line only
  bool help = false;                    // --help, -h: print the usage only
  bool verify = true;                // write and packets-write read back what they wrote
  std::optional<std::string> trace;  // a file for the frames on the line, "-" for stderr

  // Several targets (lan, port and address above hold the one target of a command line
  // that names a single module).
  std::vector<LinkArg> links;                               // every --port and --lan, in order
  std::optional<std::vector<std::uint8_t>> addresses;       // an --address before any link
  std::optional<std::string> targets_file;                  // --targets FILE
  std::optional<std::string> report;                        // --report FILE (JSON Lines, appended)
  bool json = false;                                        // --json: the report on stdout
  std::optional<std::string> batch_id;                      // --batch ID
  std::optional<std::string> output_dir;                    // --output-dir DIR
  bool force = false;                                       // --force: replace existing files
  bool timeout_given = false;                               // scan reads --timeout as milliseconds

  // export, import-json, show
  std::optional<std::string> format;   // --format pdf|html|csv|txt|json
  std::optional<std::string> include;  // --include listing|packets|both
  std::optional<std::string> output;   // -o FILE
  bool for_diff = false;               // show --for-diff: rows, remarks and packets for version control

  // Many stations over an MQTT broker (MqttCommands.cpp)
  std::optional<std::string> mqtt;                // --mqtt URL
  std::optional<std::string> mqtt_ca;             // --mqtt-ca FILE
  std::optional<std::string> mqtt_password_file;  // --mqtt-password-file FILE
  std::optional<std::string> station;             // --station NAME
  bool send = false;                              // spool --send
};

// station, line, spool: the commands of many stations.
bool IsMqttCommand(const std::string& command);
// Checks the MQTT options and the commands that take them (MqttCommands.cpp).
bool CheckMqttOptions(const CliOptions& options, std::string* error);

// True when the command line runs a batch: several targets, or an option that only a
// batch has (--targets, --report, --json, --batch, --output-dir). A command line that
// names one module without them runs as a single command.
bool IsBatch(const CliOptions& options);

// The commands that take several targets.
bool IsBatchCommand(const std::string& command);

// Parses argv[1..]. Returns nullopt and sets `error` on a bad command line.
std::optional<CliOptions> ParseCommandLine(const std::vector<std::string>& argv, std::string* error);

std::string UsageText();

// --format, --include, -o and --for-diff: only for the commands that take them
// (ExportCommands.cpp).
bool CheckExportOptions(const CliOptions& options, std::string* error);

// The links of a command line: each with the --address list that followed it, else
// the one given before any link, else address 1.
std::vector<LinkSpec> LinksFromOptions(const CliOptions& options);
// The links a command works on: those of --targets FILE when it is given, else those
// of the command line. Empty with `error` set when the targets file cannot be read.
std::optional<std::vector<LinkSpec>> LinksGiven(const CliOptions& options, std::string* error);

}  // namespace iom::cli
