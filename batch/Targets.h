// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The modules a batch works on: links (a serial port or a LAN address) with the
// module addresses on each, from the command line or from a targets file, resolved to
// the devices they name so that no device is driven by two links at once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editions/Edition.h"
#include "link/PortMap.h"

namespace iom::batch {

enum class LinkKind { Serial, Lan };

struct LinkSpec {
  LinkKind kind = LinkKind::Serial;
  std::string text;                     // COMn, a device path, or HOST:PORT, as given
  std::vector<std::uint8_t> addresses;  // the modules on it, at least one
  int line = 0;                         // its line in the targets file (0: the command line)
  std::string source;                   // the targets file it came from
};

struct ResolvedLink {
  LinkSpec given;
  int portnr = 0;        // serial: the port number shown in messages
  std::string device;    // serial: the device to open
  std::string host;      // LAN: the address to connect to
  int tcp_port = 0;      // LAN
  std::string identity;  // what the link drives: the device's real path, or HOST:PORT
};

// A targets file: one link a line, "port=COM3 address=1-8" or
// "lan=10.0.0.20:8080 address=1" (address 1 when none is given). Blank lines and
// everything from a "#" that starts a word are ignored. A bad line is refused as
// "SOURCE:LINE: what is wrong with it" (a control byte, such as the NUL of a binary
// file, is wrong anywhere); so is a file with no link at all. Text from the file is
// shown cleaned: control bytes and bytes that are no UTF-8 become '?'.
std::optional<std::vector<LinkSpec>> ParseTargetsText(std::string_view text, Edition edition, std::string* error,
                                                      const std::string& source = "targets");
std::optional<std::vector<LinkSpec>> ReadTargetsFile(const std::string& path, Edition edition, std::string* error);

// Why a --port value names no device to open, or "" when it names one: neither a COM
// name nor a path; or a COM name without a device, told with how to give it one in the
// [ports] section of the settings file at `settings_path`.
std::string PortProblem(const std::string& text, const PortMap& map, const std::string& settings_path);

// Finds the device behind each link (COM names through the port map, paths through
// their symbolic links) and refuses, before anything is sent, a link that cannot be
// reached (a COM name without a device, a LAN host that is no dotted IPv4 address) and
// two links that drive the same device. A link from a targets file is named in the
// message as "FILE:LINE:".
std::optional<std::vector<ResolvedLink>> ResolveLinks(const std::vector<LinkSpec>& links, const PortMap& map,
                                                      const std::string& settings_path, std::string* error);

// "HOST:PORT" with a port 0 to 65535.
bool SplitHostPort(const std::string& text, std::string* host, int* port);

// How a target is named in progress lines, tables and messages: "COM3 addr 2".
std::string TargetName(const LinkSpec& link, std::uint8_t address);
// The file a read of the target writes in --output-dir: "COM3-addr2.qvl"; only
// letters, digits, '.', '-' and '_' (a device path gives its last part).
std::string TargetFileName(const LinkSpec& link, std::uint8_t address);

}  // namespace iom::batch
