/*
 * Turns link options or the text of a targets file into LinkSpec values, then resolves these to
 * hosts and ports or to devices. LinksFromOptions builds the list from the command line, while
 * ReadTargetsFile checks the file and hands its text to ParseTargetsText, which takes it line by
 * line. ResolveLinks accepts either list and refuses two entries for one device. The functions
 * that return an optional list stop at the first problem with an error text.
 */
#include "cli/Targets.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "link/ModuleAddresses.h"

namespace iom::cli {
namespace {

constexpr std::string_view kPortKey = "port";
constexpr std::string_view kLanKey = "lan";
constexpr std::string_view kAddressKey = "address";
constexpr char kComment = '#';
// A targets file lists links, a few hundred at most; anything far larger is no such file.
constexpr std::uintmax_t kMaxTargetsFile = 1 << 20;

// Text from a file, safe to show on a terminal.
std::string Shown(std::string_view text) {
  std::string shown;
  // Without the cast, a signed char from 0x80 up would be negative and count as below 0x20, so
  // UTF-8 letters outside ASCII would turn into question marks.
  for (char c : text) shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  return shown;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // A # starts a comment only where a word would start: "lan=a#1 # note" yields the one word
    // lan=a#1.
    if (i == line.size() || line[i] == kComment) break;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

// One line of a targets file; nullopt for a line with no link (blank, comment).
std::optional<LinkSpec> ParseLine(std::string_view line, Edition edition, std::string* error) {
  const std::vector<std::string_view> words = Words(line);
  // Returning with error untouched is how ParseTargetsText tells a line without a link from a bad
  // one.
  if (words.empty()) return std::nullopt;
  std::map<std::string_view, std::string_view> values;
  for (std::string_view word : words) {
    const std::size_t eq = word.find('=');
    const std::string_view key = word.substr(0, eq);
    if (eq == std::string_view::npos || (key != kPortKey && key != kLanKey && key != kAddressKey)) {
      *error = "'" + Shown(word) + "' is none of port=, lan=, address=";
      return std::nullopt;
    }
    if (eq + 1 == word.size()) {
      *error = std::string(key) + "= has no value";
      return std::nullopt;
    }
    if (!values.emplace(key, word.substr(eq + 1)).second) {
      *error = std::string(key) + "= is given twice";
      return std::nullopt;
    }
  }
  const bool port = values.count(kPortKey) > 0, lan = values.count(kLanKey) > 0;
  // Equal flags mean both keys or neither; past this point exactly one is present, which the
  // lookup in values below relies on.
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

std::string Describe(const LinkSpec& link) {
  return (link.line > 0 ? "line " + std::to_string(link.line) + " (" + link.text + ")" : link.text);
}

std::string SafeFilePart(std::string_view text) {
  std::string part;
  for (char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.';
    part += keep ? c : '_';
  }
  // A leading dot would make a hidden file and an empty part no name at all, so ".x" becomes "_.x"
  // and an empty text becomes "_".
  if (part.empty() || part[0] == '.') part.insert(part.begin(), '_');
  return part;
}

}  // namespace

std::vector<LinkSpec> LinksFromOptions(const CliOptions& options) {
  std::vector<LinkSpec> links;
  for (const LinkArg& arg : options.links) {
    LinkSpec given;
    given.kind = arg.kind;
    given.text = arg.text;
    // The link's own addresses win over the command-wide ones, and address 1 is used when neither
    // is given.
    given.addresses = arg.addresses ? *arg.addresses : options.addresses ? *options.addresses : std::vector<std::uint8_t>{1};
    links.push_back(std::move(given));
  }
  return links;
}

std::optional<std::vector<LinkSpec>> ParseTargetsText(std::string_view text, Edition edition, std::string* error) {
  std::vector<LinkSpec> links;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // When the last line has no newline, eol is npos and the rest is consumed whole; eol + 1 would
    // wrap to 0 there and the loop would never end.
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string why;
    auto given = ParseLine(line, edition, &why);
    if (!why.empty()) {
      *error = "line " + std::to_string(number) + ": " + why;
      return std::nullopt;
    }
    if (!given) continue;
    given->line = number;
    links.push_back(std::move(*given));
  }
  if (links.empty()) {
    *error = "no port= or lan= line";
    return std::nullopt;
  }
  return links;
}

std::optional<std::vector<LinkSpec>> ReadTargetsFile(const std::string& path, Edition edition, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    *error = path + ": a folder, not a targets file";
    return std::nullopt;
  }
  const auto size = std::filesystem::file_size(path, ec);
  std::ifstream in(path, std::ios::binary);
  if (ec || !in) {
    *error = path + ": cannot be read";
    return std::nullopt;
  }
  if (size > kMaxTargetsFile) {
    *error = path + ": too large for a targets file";
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string why;
  auto links = ParseTargetsText(text.str(), edition, &why);
  if (!links) *error = path + ": " + why;
  return links;
}

bool SplitHostPort(const std::string& text, std::string* host, int* port) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  *host = text.substr(0, colon);
  const std::string p = text.substr(colon + 1);
  char* end = nullptr;
  long v = std::strtol(p.c_str(), &end, 10);
  // strtol takes signs and clamps an overflow to the limits of long, so signs are refused by hand
  // and a huge number fails the 65535 bound. Port 0 passes.
  if (p.empty() || *end != '\0' || v < 0 || v > 65535 || p[0] == '-' || p[0] == '+') return false;
  *port = static_cast<int>(v);
  return true;
}

std::optional<std::vector<ResolvedLink>> ResolveLinks(const std::vector<LinkSpec>& links, const PortMap& map,
                                                      std::string* error) {
  std::vector<ResolvedLink> resolved;
  std::map<std::string, std::size_t> seen;  // identity -> link
  for (const LinkSpec& given : links) {
    ResolvedLink link;
    link.given = given;
    if (given.kind == LinkKind::Lan) {
      if (!SplitHostPort(given.text, &link.host, &link.tcp_port)) {
        *error = Describe(given) + ": --lan takes HOST:PORT, e.g. 127.0.0.1:8080";
        return std::nullopt;
      }
      // LAN addresses are dotted IPv4 only, each with one way of writing it.
      link.identity = link.host + ":" + std::to_string(link.tcp_port);
    } else {
      const std::optional<PortChoice> port = ParsePortArgument(given.text, map);
      if (!port || port->m_device.empty()) {
        *error = Describe(given) + ": --port takes COM1..COM255 or a device path";
        return std::nullopt;
      }
      link.portnr = port->m_portnr;
      link.device = port->m_device;
      std::error_code ec;
      const std::filesystem::path real = std::filesystem::canonical(link.device, ec);
      // canonical needs an existing path and follows symbolic links, so two links to one device
      // share an identity; a device that is not there is compared by its normalized absolute path.
      link.identity = ec ? std::filesystem::absolute(link.device).lexically_normal().string() : real.string();
    }
    // resolved.size() is the index this link takes when it is pushed below; the two must stay in
    // step for the message to name the right first link.
    const auto [it, fresh] = seen.emplace(link.identity, resolved.size());
    if (!fresh) {
      const LinkSpec& first = resolved[it->second].given;
      *error = Describe(first) + " and " + Describe(given) + " name the same device " + link.identity +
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

}  // namespace iom::cli
