// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lists of module addresses as people write them: "1,3,5-9". Several modules share
// one bus, each answering its own address (0 to 255).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace iom {

constexpr int kLowestModuleAddress = 0;
constexpr int kHighestModuleAddress = 255;

// Parses comma-separated addresses and ranges ("1,3,5-9", blanks around the parts
// allowed) into addresses in the order given. Refused, with `error` saying why: an
// empty part, anything but decimal digits, an address above 255, a range that runs
// backwards, and an address given twice.
std::optional<std::vector<std::uint8_t>> ParseAddressList(std::string_view text, std::string* error = nullptr);

// The shortest way to write the addresses in the list form, runs as ranges:
// {1, 2, 3, 5} -> "1-3,5".
std::string FormatAddressList(const std::vector<std::uint8_t>& addresses);

}  // namespace iom
