// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ModuleAddresses.h"

#include <gtest/gtest.h>

namespace iom {
namespace {

using Addresses = std::vector<std::uint8_t>;

// Checks how text becomes a list of module addresses and how a list becomes text again. Parsing
// keeps the order given and expands a range with both ends included, so "7-7" is one address;
// formatting shortens runs, and the last test sends texts through both.
TEST(ModuleAddresses, ParsesListsAndRangesInTheOrderGiven) {
  const std::vector<std::pair<const char*, Addresses>> good = {
      {"1", {1}},           {"0", {0}},         {"255", {255}},    {"1,3,5-9", {1, 3, 5, 6, 7, 8, 9}},
      {" 9 , 2-3 ", {9, 2, 3}}, {"7-7", {7}},   {"254-255", {254, 255}},
  };
  for (const auto& [text, want] : good) {
    std::string error;
    const auto got = ParseAddressList(text, &error);
    ASSERT_TRUE(got.has_value()) << text << ": " << error;
    EXPECT_EQ(*got, want) << text;
  }
  EXPECT_EQ(ParseAddressList("0-255")->size(), 256u);
}

// The error must contain the word that names the cause, since the caller shows more than a bare
// refusal. "1-5,3" counts as a repeat because ranges are expanded before duplicates are judged.
TEST(ModuleAddresses, RefusesWhatIsNoAddressAndSaysWhy) {
  const std::vector<std::pair<const char*, const char*>> bad = {
      {"", "empty"},        {"1,,2", "empty"},      {"1,", "empty"},     {"256", "no address"},
      {"-1", "no address"}, {"+1", "no address"},   {"1-", "no address"}, {"1-2-3", "no address"},
      {"0x10", "no address"}, {"a", "no address"},  {"9-5", "backwards"}, {"1,2,1", "twice"},
      {"1-5,3", "twice"},   {"1000", "no address"},
  };
  for (const auto& [text, why] : bad) {
    std::string error;
    EXPECT_FALSE(ParseAddressList(text, &error).has_value()) << text;
    EXPECT_NE(error.find(why), std::string::npos) << text << ": " << error;
  }
}

// Three neighbours make a range, two stay apart: 7,8 is not written 7-8.
TEST(ModuleAddresses, FormatsRunsAsRanges) {
  EXPECT_EQ(FormatAddressList({1, 2, 3, 5, 7, 8}), "1-3,5,7,8");
  EXPECT_EQ(FormatAddressList({9}), "9");
  EXPECT_EQ(FormatAddressList({}), "");
  // "4,2" comes back unsorted.
  for (const char* text : {"1-3,5,7,8", "0-255", "4,2"}) EXPECT_EQ(FormatAddressList(*ParseAddressList(text)), text);
}

}  // namespace
}  // namespace iom
