// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/SimOptions.h"

#include <gtest/gtest.h>

#include <set>

namespace iom {
namespace {

// Feeds argument lists straight to the simulator's option parser, with no process started. One
// test reads back the parsed fields, then the defaults and the list forms; the other runs a table
// of lists that must yield no options and leave an error text. Several cases sit right at a
// numeric limit, so a moved bound or a laxer number parser shows up here.
TEST(SimOptions, ParsesEveryOption) {
  std::string error;
  // Values come both as the next argument and after an equals sign, so both spellings are covered.
  // Port 0 must come back as a set value, not as an absent one.
  const auto o = ParseSimOptions({"--tcp", "0", "--pty", "--link=/tmp/x", "--address", "255", "--state", "s",
                                  "--verbose", "--remote", "4294967295:0", "--drop", "3", "--corrupt=4",
                                  "--delay", "250", "--baud", "9600", "--alter-record", "7:13", "--repeat", "5",
                                  "--hold-after=0"},
                                 &error);
  ASSERT_TRUE(o.has_value()) << error;
  EXPECT_EQ(o->m_tcp_port, 0);
  EXPECT_TRUE(o->m_pty);
  EXPECT_EQ(o->m_link, "/tmp/x");
  EXPECT_EQ(o->m_addresses, std::vector<std::uint8_t>{255});
  EXPECT_EQ(o->m_state, "s");
  EXPECT_TRUE(o->m_verbose);
  ASSERT_TRUE(o->m_remote.has_value());
  EXPECT_EQ(o->m_remote->m_param, 4294967295u);
  EXPECT_EQ(o->m_remote->m_code, 0u);
  EXPECT_EQ(o->m_drop, 3u);
  EXPECT_EQ(o->m_corrupt, 4u);
  EXPECT_EQ(o->m_delay_ms, 250u);
  EXPECT_EQ(o->m_baud, 9600u);
  ASSERT_TRUE(o->m_alter.has_value());
  EXPECT_EQ(o->m_alter->m_record, 7);
  EXPECT_EQ(o->m_alter->m_offset, 13u);
  EXPECT_EQ(o->m_repeat, std::set<unsigned>{5});
  EXPECT_EQ(o->m_hold_after, 0u);
  // The offset is optional: a record number alone leaves m_offset empty. 65535 is the highest
  // record taken, since 65536 is refused below.
  EXPECT_FALSE(ParseSimOptions({"--pty", "--alter-record", "65535"}, &error)->m_alter->m_offset.has_value());

  const auto defaults = ParseSimOptions({"--pty"}, &error);
  ASSERT_TRUE(defaults.has_value());
  EXPECT_EQ(defaults->m_addresses, std::vector<std::uint8_t>{1});
  EXPECT_FALSE(defaults->m_tcp_port.has_value());
  EXPECT_TRUE(ParseSimOptions({"--help"}, &error)->m_help);
  // Single numbers and ranges mix in one list, and a range includes both ends: 5-8 gives 5, 6, 7
  // and 8.
  EXPECT_EQ(ParseSimOptions({"--pty", "--address", "1,2,5-8"}, &error)->m_addresses,
            (std::vector<std::uint8_t>{1, 2, 5, 6, 7, 8}));
  EXPECT_EQ(ParseSimOptions({"--pty", "--repeat", "30,9"}, &error)->m_repeat, (std::set<unsigned>{9, 30}));
}

TEST(SimOptions, RefusesBadOptions) {
  // Apart from the cases about a missing or wrong endpoint, the lists carry a valid --pty, so only
  // the other argument can be the reason for the refusal.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--verbose"},
      {"--tcp"},
      {"--tcp", "65536"},
      {"--tcp", "-1"},
      {"--tcp", "80x"},
      {"--tcp", "1", "--link", "/tmp/x"},
      {"--pty", "--address", "256"},
      {"--pty", "--address", "1,1"},
      {"--pty", "--address", "3-1"},
      {"--pty", "--remote", "12"},
      {"--pty", "--remote", "1:4294967296"},
      {"--pty", "--remote", ":5"},
      {"--pty", "--baud", "0"},
      {"--pty", "--delay", "soon"},
      {"--pty", "--hold-after", "-1"},
      {"--pty", "--repeat", "twice"},
      {"--pty", "--repeat", "3,"},
      {"--pty", "--repeat", ",3"},
      {"--pty", "--alter-record", "65536"},
      {"--pty", "--alter-record", "3:255"},
      {"--pty", "--alter-record", "3:"},
      {"--pty=yes"},
      {"--pty", "--state", ""},
      {"--pty", "--frobnicate"},
      {"--pty", "extra"},
  };
  for (const auto& args : bad) {
    // Fresh for each case, so a message left by an earlier one cannot satisfy the check for a
    // non-empty error.
    std::string error;
    EXPECT_FALSE(ParseSimOptions(args, &error).has_value()) << ::testing::PrintToString(args);
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace iom
