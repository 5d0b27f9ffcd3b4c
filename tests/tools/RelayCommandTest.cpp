// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tools/RelayCommand.h"

namespace iom {
namespace {

std::string Generate(std::uint8_t address, std::string_view function, std::uint8_t d1, std::uint8_t d2,
                     std::uint8_t d3, std::uint8_t d4) {
  const auto command = BuildRelayCommand(address, function, d1, d2, d3, d4);
  return command ? FormatRelayCommand(*command) : "<none>";
}

TEST(RelayCommand, WorkedExamples) {
  // The last byte is the sum of the others: 55 + 01 + 10 + 01 = 67 in hex.
  EXPECT_EQ(Generate(1, "查询", 0, 0, 0, 1), "55 01 10 00 00 00 01 67");
  // The checksum wraps modulo 256.
  EXPECT_EQ(Generate(255, "延时吸合某一路", 255, 255, 255, 255), "55 FF 22 FF FF FF FF 72");
  EXPECT_EQ(Generate(0, "翻转某一路", 1, 2, 3, 4), "55 00 20 01 02 03 04 7F");
}

TEST(RelayCommand, FunctionIsFoundByItsExactName) {
  // The codes do not follow the list order.
  EXPECT_EQ(RelayFunctionCode("翻转某一路"), 0x20);
  EXPECT_EQ(RelayFunctionCode("命令执行"), 0x13);
  EXPECT_EQ(RelayFunctionCode("延时断开某一路"), 0x21);
  for (const char* name : {"", "查", "查询 ", " 查询", "组"})
    EXPECT_EQ(Generate(1, name, 0, 0, 0, 1), "<none>") << "name \"" << name << "\"";
}

}  // namespace
}  // namespace iom
