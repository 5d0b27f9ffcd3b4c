// SPDX-License-Identifier: GPL-3.0-or-later
// iomsim's clock at start and its late answers: answers held back until SIGUSR1, and
// an answer sent twice.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "link/Frame.h"
#include "model/Bytes.h"
#include "support/IomsimProcess.h"

namespace iom {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes Request(std::uint8_t letter, std::uint16_t index) { return BuildRequestFrame(1, letter, index); }

Bytes ClockAnswerOf(int fd) {
  EXPECT_TRUE(test::WriteBytes(fd, Request(kLetterQuery, kQueryClock)));
  return test::ReadBytes(fd, 9, 10s);
}

// A module nobody has set runs on the local time of the machine it was started on.
TEST(IomsimClock, StartsAtTheLocalTime) {
  // Eight hours east of UTC, without daylight time: no zone files needed.
  const char* before = std::getenv("TZ");
  const std::string kept = before != nullptr ? before : "";
  ::setenv("TZ", "CST-8", 1);
  test::IomsimProcess sim;
  const bool started = sim.Start({"--tcp", "0"});
  if (before != nullptr) ::setenv("TZ", kept.c_str(), 1);
  else ::unsetenv("TZ");
  ASSERT_TRUE(started);

  const int fd = test::ConnectLoopback(sim.TcpPort());
  ASSERT_GE(fd, 0);
  const auto utc = static_cast<std::int64_t>(std::time(nullptr));
  const Bytes answer = ClockAnswerOf(fd);
  ::close(fd);
  ASSERT_EQ(answer.size(), 9u);
  const std::int64_t shown = ReadU32BE(answer.data() + 3);
  EXPECT_NEAR(static_cast<double>(shown - utc), 8 * 3600.0, 5.0);
}

// After two answers the module goes on taking requests but keeps their answers until
// SIGUSR1; then they all leave in order, and later ones as usual. The third answer of
// another run leaves twice.
TEST(IomsimLateAnswers, HoldsAnswersBackUntilToldAndRepeatsOne) {
  test::IomsimProcess held;
  ASSERT_TRUE(held.Start({"--tcp", "0", "--hold-after", "2"}));
  const int fd = test::ConnectLoopback(held.TcpPort());
  ASSERT_GE(fd, 0);
  const Bytes first = Request(kLetterReadRecord, 1), second = Request(kLetterReadRecord, 2);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(ClockAnswerOf(fd).size(), 9u);
  ASSERT_TRUE(test::WriteBytes(fd, first));
  ASSERT_TRUE(test::WriteBytes(fd, second));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (held.Stderr().find("holding answers back") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    test::ReadBytes(fd, 1, 20ms);  // nothing comes meanwhile
  ASSERT_NE(held.Stderr().find("holding answers back"), std::string::npos);
  ASSERT_EQ(::kill(held.Pid(), SIGUSR1), 0);
  const Bytes late = test::ReadBytes(fd, 2 * 19, 10s);
  ASSERT_EQ(late.size(), 2u * 19);  // nothing came before the release, both after it
  EXPECT_EQ(late[1], kLetterReadRecord);
  EXPECT_EQ(late[19 + 1], kLetterReadRecord);
  EXPECT_EQ(ClockAnswerOf(fd).size(), 9u);
  ::close(fd);

  test::IomsimProcess repeating;
  ASSERT_TRUE(repeating.Start({"--tcp", "0", "--repeat", "3"}));
  const int rfd = test::ConnectLoopback(repeating.TcpPort());
  ASSERT_GE(rfd, 0);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(ClockAnswerOf(rfd).size(), 9u);
  ASSERT_TRUE(test::WriteBytes(rfd, Request(kLetterQuery, kQueryClock)));
  const Bytes twice = test::ReadBytes(rfd, 18, 10s);
  ASSERT_EQ(twice.size(), 18u);
  EXPECT_EQ(Bytes(twice.begin(), twice.begin() + 9), Bytes(twice.begin() + 9, twice.end()));
  ::close(rfd);
}

}  // namespace
}  // namespace iom
