// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Command-line options of iomsim.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/ModuleSimulator.h"

namespace iom {

struct SimOptions {
  std::optional<std::uint16_t> m_tcp_port;  // 0: any free port
  bool m_pty = false;
  std::string m_link;                       // symbolic link to the pty's path
  std::vector<std::uint8_t> m_addresses{kDefaultModuleAddress};  // the modules behind the link
  std::string m_state;                      // state file
  bool m_verbose = false;
  std::optional<RemoteReport> m_remote;
  unsigned m_drop = 0;       // no answer to every Nth frame (0: never)
  unsigned m_corrupt = 0;    // bad CRC on every Nth answer (0: never)
  unsigned m_delay_ms = 0;   // extra wait before each answer
  unsigned m_baud = 0;       // line rate to behave as (0: answer at once, in one write)
  std::set<unsigned> m_repeat;  // send each Nth answer listed twice (counted from 1)
  std::optional<unsigned> m_hold_after;  // hold the answers after this many until SIGUSR1
  std::optional<RecordAlteration> m_alter;  // store one byte of a record changed
  bool m_help = false;
  bool m_version = false;
};

// Parses argv[1..]; "--name value" and "--name=value" both work. On a bad option
// returns nullopt and says why in `error`.
std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args, std::string* error);

// Parses "PARAM:CODE" (two unsigned 32-bit decimal numbers).
std::optional<RemoteReport> ParseRemoteReport(const std::string& text);
// Parses "RECORD" or "RECORD:BYTE" (a record number 0 to 65535, a byte 0 to 254).
std::optional<RecordAlteration> ParseRecordAlteration(const std::string& text);

std::string SimUsage();

}  // namespace iom
