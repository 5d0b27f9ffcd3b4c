// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/LinkFakes.h"
#include "link/ResponseAssembler.h"

namespace iom::test {
namespace {

// Feeds every byte; returns the lengths of the frames handed back, in order, and
// checks that each handed-back frame is exactly the bytes that ended at that point.
std::vector<std::size_t> FeedAll(ResponseAssembler& a, const Bytes& bytes, std::uint8_t target = 1) {
  std::vector<std::size_t> lengths;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto frame = a.Feed(bytes[i], target);
    if (frame.empty()) continue;
    EXPECT_GE(i + 1, frame.size());
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), bytes.begin() + (i + 1 - frame.size())));
    lengths.push_back(frame.size());
  }
  return lengths;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(ResponseAssembler, FramesEachShapeAndDropsForeignBytes) {
  struct Case {
    const char* name;
    Bytes stream;
    std::vector<std::size_t> frames;
  };
  const Bytes record = Response(1, 'S', Bytes(14, 0xAB));
  const Case cases[] = {
      {"read response of 14 bytes is 19 long", record, {19}},
      {"leading foreign bytes are dropped one by one", Join({{0x02, 0x07, 0xFF}, record}), {19}},
      {"N = 0 gives a 5-byte frame", Response(1, 'U', {}), {5}},
      {"acknowledgement of every data letter is 8 long",
       Join({Ack(1, 'V'), Ack(1, 'W'), Ack(1, 'X')}),
       {8, 8, 8}},
      {"a frame from another address is never gathered", Join({Ack(2, 'V'), Ack(1, 'V')}), {8}},
      {"count byte 251 gives the longest frame, 256 bytes", Response(1, 'T', Bytes(251, 0x00)), {256}},
  };
  for (const Case& c : cases) {
    ResponseAssembler a;
    EXPECT_EQ(FeedAll(a, c.stream), c.frames) << c.name;
  }
  ResponseAssembler high;
  EXPECT_EQ(FeedAll(high, Response(0x81, 'S', Bytes(200, 0x81)), 0x81), std::vector<std::size_t>{205});
}

TEST(ResponseAssembler, UnknownLetterKeepsTheLastExpectedLength) {
  // Nothing framed yet: 9 bytes.
  Bytes nine{1, 'Z', 1, 2, 3, 4, 5};
  AppendCrc(nine);
  ResponseAssembler a;
  EXPECT_EQ(FeedAll(a, nine), std::vector<std::size_t>{9});
  // After a 5-byte read response an unknown letter takes 5.
  Bytes five{1, 'Q', 9};
  AppendCrc(five);
  EXPECT_EQ(FeedAll(a, Join({Response(1, 'U', {}), five})), (std::vector<std::size_t>{5, 5}));
  EXPECT_EQ(a.ExpectedLength(), 5);
}

TEST(ResponseAssembler, BadCrcStallsOnTheLastByteUntilRestart) {
  Bytes ack = Ack(1, 'V');
  const std::uint8_t good_last = ack.back();
  ack.back() ^= 0x55;
  ResponseAssembler a;
  EXPECT_TRUE(FeedAll(a, ack).empty());
  EXPECT_EQ(a.Position(), 7);
  // Each further byte replaces the last one; the right one completes the frame.
  EXPECT_TRUE(a.Feed(0x00, 1).empty());
  EXPECT_EQ(a.Position(), 7);
  EXPECT_FALSE(a.Feed(good_last, 1).empty());
  EXPECT_EQ(a.Position(), 0);

  // Stalled again; only a restart (a frame sent) lets a new frame in.
  EXPECT_TRUE(FeedAll(a, ack).empty());
  EXPECT_TRUE(FeedAll(a, Ack(1, 'W')).empty());
  a.Restart();
  EXPECT_EQ(FeedAll(a, Ack(1, 'W')), std::vector<std::size_t>{8});
}

TEST(ResponseAssembler, RestartDiscardsAPartialFrame) {
  ResponseAssembler a;
  const Bytes record = Response(1, 'S', Bytes(14, 1));
  EXPECT_TRUE(FeedAll(a, Bytes(record.begin(), record.begin() + 10)).empty());
  a.Restart();
  EXPECT_TRUE(a.RestartPending());
  EXPECT_EQ(FeedAll(a, record), std::vector<std::size_t>{19});
  EXPECT_FALSE(a.RestartPending());
}

TEST(ResponseAssembler, CountAbove251WrapsAndRecoversAtTheNextFrame) {
  for (int count : {252, 253, 255}) {
    ResponseAssembler a;
    // The claimed frame is count + 5 bytes; the position wraps after 256 of them.
    Bytes stream{1, 'S', static_cast<std::uint8_t>(count)};
    stream.resize(256, 0x00);
    EXPECT_TRUE(FeedAll(a, stream).empty()) << count;
    EXPECT_EQ(a.Position(), 0) << count;
    EXPECT_EQ(FeedAll(a, Ack(1, 'V')), std::vector<std::size_t>{8}) << count;
  }
}

}  // namespace
}  // namespace iom::test
