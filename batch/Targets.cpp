// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/Targets.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "link/LanLink.h"
#include "link/ModuleAddresses.h"
#include "platform/FileIo.h"
#include "platform/SystemErrorText.h"
#include "platform/Translate.h"
#include "platform/Utf8.h"

namespace iom::batch {
namespace {

// Turns targets-file text into link specs, and link specs into devices that can be opened and
// compared. Text is cut into lines, then into blank-separated key=value words, and each line
// yields one spec or none. Specs from a file or the command line then go through the resolver,
// which gives each an identity string and refuses repeats. A line number above 0 marks a spec as
// coming from a file and changes how messages name it. Parsing and resolving stop at the first
// problem, with a message in *error and no partial list returned.
constexpr std::string_view kPortKey = "port";
constexpr std::string_view kLanKey = "lan";
constexpr std::string_view kAddressKey = "address";
constexpr char kComment = '#';
// A targets file lists links, a few hundred at most; anything far larger is no such file.
constexpr std::size_t kMaxTargetsFile = 1 << 20;

// How much of a word a message shows.
constexpr std::size_t kShownCharacters = 40;

// Text from a file, safe to show on a terminal: control bytes and bytes that are no
// UTF-8 become '?', and a long text (a binary file has no line ends) is cut short.
std::string Shown(std::string_view text) {
  std::string shown;
  std::size_t characters = 0;
  while (!text.empty()) {
    // Tested before decoding, so a text of exactly 40 characters is shown whole and the ellipsis
    // appears only when a 41st exists.
    if (++characters > kShownCharacters) return shown + "…";
    const Utf8Char c = DecodeUtf8(text, 0);
    const std::size_t n = c.length;
    if (c.code == kNotUtf8 || c.code < 0x20 || c.code == 0x7F) {
      shown += '?';
      // Drops a single byte, whatever length the decoder gave, so readable text right after a bad
      // byte still shows.
      text.remove_prefix(1);
    } else {
      shown.append(text.substr(0, n));
      text.remove_prefix(n);
    }
  }
  return shown;
}

// The first control byte of a line (a tab is a blank), for a file that is no text.
std::optional<unsigned char> ControlByte(std::string_view line) {
  for (char c : line) {
    // Where char is signed, bytes from 0x80 up would be negative without this cast and pass the `<
    // 0x20` test, so any non-ASCII UTF-8 text would be refused as binary.
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7F) return b;
  }
  return std::nullopt;
}

// The words are views into `line`, valid only while its buffer lives. A '#' counts only at the
// start of a word: "port=COM3 #x" gives one word, while "port=/dev/a#b" keeps its '#'.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size() || line[i] == kComment) break;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

// One line of a targets file; nullopt for a line with no link (blank, comment).
std::optional<LinkSpec> ParseLine(std::string_view line, Edition edition, std::string* error) {
  // Runs on the raw line before comments are dropped, so a control byte inside a comment is
  // refused too.
  if (const auto control = ControlByte(line)) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", unsigned{*control});
    *error = "'" + Shown(line) + "' holds the control byte " + hex + ": a targets file is text";
    return std::nullopt;
  }
  const std::vector<std::string_view> words = Words(line);
  // Leaves *error untouched; the caller relies on that to tell a line without a link from a bad
  // one.
  if (words.empty()) return std::nullopt;
  std::map<std::string_view, std::string_view> values;
  for (std::string_view word : words) {
    const std::size_t eq = word.find('=');
    // Without a '=' this is the whole word, which the next test refuses, so a bare "port" is an
    // error. Keys match exactly, including case, and only the first '=' splits: later ones belong
    // to the value.
    const std::string_view key = word.substr(0, eq);
    if (eq == std::string_view::npos || (key != kPortKey && key != kLanKey && key != kAddressKey)) {
      *error = "'" + Shown(word) + "' is none of port=, lan=, address=";
      return std::nullopt;
    }
    if (eq + 1 == word.size()) {
      *error = std::string(key) + "= has no value";
      return std::nullopt;
    }
    // emplace keeps the first value and reports false for a repeated key.
    if (!values.emplace(key, word.substr(eq + 1)).second) {
      *error = std::string(key) + "= is given twice";
      return std::nullopt;
    }
  }
  const bool port = values.count(kPortKey) > 0, lan = values.count(kLanKey) > 0;
  // Equal flags mean both or neither, so this one test leaves exactly one of the two keys;
  // "address=1-8" alone ends here.
  if (port == lan) {
    *error = port ? "port= and lan= on one line" : "no port= or lan=";
    return std::nullopt;
  }
  if (lan && !HasLanLink(edition)) {
    *error = "the serial-only edition has no LAN link";
    return std::nullopt;
  }
  LinkSpec given;
  given.kind = lan ? LinkKind::Lan : LinkKind::Serial;
  // The key is known to be present, so operator[] inserts nothing. The copy lets the spec outlive
  // the file's text.
  given.text = std::string(values[lan ? kLanKey : kPortKey]);
  given.addresses = {1};
  if (const auto it = values.find(kAddressKey); it != values.end()) {
    std::string why;
    const auto list = ParseAddressList(it->second, &why);
    if (!list) {
      *error = why;
      return std::nullopt;
    }
    given.addresses = *list;
  }
  return given;
}

// Where a link was given, to start a message about it: "bench.txt:2: " for a line of
// a targets file, "" for the command line.
std::string Where(const LinkSpec& link) {
  return link.line > 0 ? link.source + ":" + std::to_string(link.line) + ": " : "";
}

// A link as a message names it: "lan=10.0.0.20:8080" from a file, "--lan 10.0.0.20:8080"
// from the command line.
std::string Given(const LinkSpec& link) {
  const char* what = link.kind == LinkKind::Lan ? "lan" : "port";
  // Text from a file is cleaned for the terminal; command-line text is repeated as typed.
  return link.line > 0 ? std::string(what) + "=" + Shown(link.text) : "--" + std::string(what) + " " + link.text;
}

// Works byte by byte, so a three-byte UTF-8 character becomes three underscores. The prefix keeps
// the result from being empty, hidden, or a name such as "..".
std::string SafeFilePart(std::string_view text) {
  std::string part;
  for (char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.';
    part += keep ? c : '_';
  }
  if (part.empty() || part[0] == '.') part.insert(part.begin(), '_');
  return part;
}

}  // namespace

std::optional<std::vector<LinkSpec>> ParseTargetsText(std::string_view text, Edition edition, std::string* error,
                                                      const std::string& source) {
  std::vector<LinkSpec> links;
  // Left in place, the mark would become part of the first key and that line would be refused.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
  int number = 0;
  while (!text.empty()) {
    // Counted before anything is skipped, so blank and comment lines keep the numbers in step with
    // a text editor.
    ++number;
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    // Must precede ParseLine, which would refuse the '\r' of a CRLF line end as a control byte.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string why;
    auto given = ParseLine(line, edition, &why);
    // Tests the message, not the result, because ParseLine returns nullopt for blank lines as
    // well.
    if (!why.empty()) {
      *error = source + ":" + std::to_string(number) + ": " + why;
      return std::nullopt;
    }
    if (!given) continue;
    given->line = number;
    given->source = source;
    links.push_back(std::move(*given));
  }
  if (links.empty()) {
    *error = source + ": no port= or lan= line";
    return std::nullopt;
  }
  return links;
}

std::optional<std::vector<LinkSpec>> ReadTargetsFile(const std::string& path, Edition edition, std::string* error) {
  std::string text;
  std::string why;
  switch (ReadWholeFile(path, kMaxTargetsFile, text, &why)) {
    case ReadOutcome::Read:
      // The path doubles as the source name, so line errors start with "PATH:LINE:".
      return ParseTargetsText(text, edition, error, path);
    case ReadOutcome::Missing:
      *error = path + ": " + SystemErrorText(ENOENT);
      break;
    case ReadOutcome::Failed:
      *error = why;  // it names the file
      break;
  }
  return std::nullopt;
}

// On failure *host and *port keep their old values.
bool SplitHostPort(const std::string& text, std::string* host, int* port) {
  const std::optional<HostPort> parsed = ParseHostPort(text);
  if (!parsed) return false;
  *host = parsed->host;
  *port = parsed->port;
  return true;
}

std::string PortProblem(const std::string& text, const PortMap& map, const std::string& settings_path) {
  const std::optional<PortChoice> port = ParsePortArgument(text, map);
  if (!port) return "takes COM1..COM255 or a device path";
  // A value that parses but carries no device is a COM name the port map has no entry for; the
  // rest of the function explains that case.
  if (!port->m_device.empty()) return "";
  const std::string com = ComName(port->m_portnr);
  return com + Tr(" 没有对应的设备 (") + com + Tr(" has no device): 请在设置文件 ") +
         (settings_path.empty() ? std::string("qv_pV2.ini") : settings_path) + Tr(" 的 [ports] 一节中指定，例如 ") + com +
         Tr("=/dev/ttyUSB0；或直接给出设备路径，例如 --port /dev/ttyUSB0");
}

std::optional<std::vector<ResolvedLink>> ResolveLinks(const std::vector<LinkSpec>& links, const PortMap& map,
                                                      const std::string& settings_path, std::string* error) {
  std::vector<ResolvedLink> resolved;
  // Holds indexes into `resolved`, which stay valid when the vector grows, unlike pointers or
  // references.
  std::map<std::string, std::size_t> seen;  // identity -> link
  for (const LinkSpec& given : links) {
    ResolvedLink link;
    link.given = given;
    if (given.kind == LinkKind::Lan) {
      if (!SplitHostPort(given.text, &link.host, &link.tcp_port)) {
        *error = Where(given) + Given(given) + ": takes HOST:PORT, e.g. 127.0.0.1:8080";
        return std::nullopt;
      }
      // LAN addresses are dotted IPv4 only, each with one way of writing it; a host
      // that is none would only fail when its turn comes, after other modules were written.
      in_addr parsed{};
      if (::inet_pton(AF_INET, link.host.c_str(), &parsed) != 1) {
        *error = Where(given) + Given(given) + ": '" + Shown(link.host) +
                 "' is no IPv4 address written as four numbers 0-255, e.g. 192.168.1.200";
        return std::nullopt;
      }
      link.identity = link.host + ":" + std::to_string(link.tcp_port);
    } else {
      const std::string problem = PortProblem(given.text, map, settings_path);
      if (!problem.empty()) {
        *error = Where(given) + Given(given) + ": " + problem;
        return std::nullopt;
      }
      // An empty PortProblem for the same text and map means this parse succeeds with a device, so
      // the result is used unchecked.
      const std::optional<PortChoice> port = ParsePortArgument(given.text, map);
      link.portnr = port->m_portnr;
      link.device = port->m_device;
      std::error_code ec;
      // Follows symbolic links, so a link and its target compare equal. It fails for a path that
      // does not exist; the identity then falls back to the normalized absolute path, and the link
      // is not refused here. The device to open stays as given.
      const std::filesystem::path real = std::filesystem::canonical(link.device, ec);
      link.identity = ec ? std::filesystem::absolute(link.device).lexically_normal().string() : real.string();
    }
    // resolved.size() is the index this link gets from the push_back below, so nothing may be
    // added to `resolved` in between.
    const auto [it, fresh] = seen.emplace(link.identity, resolved.size());
    if (!fresh) {
      const LinkSpec& first = resolved[it->second].given;
      auto named = [](const LinkSpec& l) {
        return l.line > 0 ? "line " + std::to_string(l.line) + " (" + Shown(l.text) + ")" : Given(l);
      };
      *error = Where(given) + named(first) + " and " + named(given) + " name the same device " + link.identity +
               ": give all its modules in one address list";
      return std::nullopt;
    }
    resolved.push_back(std::move(link));
  }
  return resolved;
}

std::string TargetName(const LinkSpec& link, std::uint8_t address) {
  return link.text + " addr " + std::to_string(address);
}

std::string TargetFileName(const LinkSpec& link, std::uint8_t address) {
  std::string base = link.text;
  if (link.kind == LinkKind::Serial) base = std::filesystem::path(link.text).filename().string();
  return SafeFilePart(base) + "-addr" + std::to_string(address) + ".qvl";
}

}  // namespace iom::batch
