// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ModuleAddresses.h"

#include <bitset>
#include <charconv>

namespace iom {
namespace {

// Turns a typed list of module addresses into numbers and back. ParseAddressList cuts the text at
// commas and each part at its first dash, and Address converts both ends. The first bad part ends
// the parse with a message and no partial list. FormatAddressList goes the other way, keeping the
// order it is given.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<int> Address(std::string_view text) {
  text = Trim(text);
  int value = 0;
  const char* end = text.data() + text.size();
  // At most three characters are taken, so the value cannot overflow an int; "007" passes as 7.
  // from_chars would accept a minus sign itself.
  if (text.empty() || text.size() > 3 || text.front() == '+' || text.front() == '-') return std::nullopt;
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The ptr check refuses trailing characters: "1-2-3" fails because its second half, "2-3", stops
  // at the dash.
  if (ec != std::errc() || ptr != end || value < kLowestModuleAddress || value > kHighestModuleAddress)
    return std::nullopt;
  return value;
}

std::string Shown(std::string_view part) {
  std::string text;
  // The cast keeps bytes from 0x80 up, such as UTF-8 text, from comparing as negative and turning
  // into '?'.
  for (char c : part) text += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  return text;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ParseAddressList(std::string_view text, std::string* error) {
  auto fail = [error](const std::string& why) -> std::optional<std::vector<std::uint8_t>> {
    if (error) *error = why;
    return std::nullopt;
  };
  std::vector<std::uint8_t> addresses;
  std::bitset<kHighestModuleAddress + 1> seen;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view part = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    if (Trim(part).empty()) return fail("an empty part in the address list '" + Shown(text) + "'");
    const std::size_t dash = part.find('-');
    const auto first = Address(part.substr(0, dash));
    const auto last = dash == std::string_view::npos ? first : Address(part.substr(dash + 1));
    if (!first || !last) return fail("'" + Shown(Trim(part)) + "' is no address 0 to 255 or range such as 5-9");
    if (*last < *first) return fail("the range '" + Shown(Trim(part)) + "' runs backwards");
    // The counter is an int because a std::uint8_t would wrap after 255 and the loop would never
    // end.
    for (int a = *first; a <= *last; ++a) {
      if (seen[static_cast<std::size_t>(a)]) return fail("address " + std::to_string(a) + " is given twice");
      seen[static_cast<std::size_t>(a)] = true;
      addresses.push_back(static_cast<std::uint8_t>(a));
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return addresses;
}

std::string FormatAddressList(const std::vector<std::uint8_t>& addresses) {
  std::string text;
  for (std::size_t i = 0; i < addresses.size();) {
    std::size_t j = i;
    while (j + 1 < addresses.size() && addresses[j + 1] == addresses[j] + 1) ++j;
    if (!text.empty()) text += ',';
    text += std::to_string(addresses[i]);
    // A run of two gets a comma, a longer one a dash: {7, 8} gives "7,8", {7, 8, 9} gives "7-9".
    if (j > i) text += (j == i + 1 ? "," : "-") + std::to_string(addresses[j]);
    i = j + 1;
  }
  return text;
}

}  // namespace iom
