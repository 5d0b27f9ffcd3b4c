// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/ModuleSimulator.h"

#include <gtest/gtest.h>

#include <random>

#include "SimTestFrames.h"

namespace iom {
namespace {

using test::Ack;
using test::Bytes;
using test::Cat;
using test::Data;
using test::Request;
using test::Response;

// Feeds a stream and returns every answer, in order.
std::vector<Bytes> Answers(ModuleSimulator& sim, const Bytes& stream) {
  std::vector<Bytes> answers;
  for (const auto& x : sim.Feed(stream.data(), stream.size()))
    if (!x.m_answer.empty()) answers.push_back(x.m_answer);
  return answers;
}

// The answer to one frame; empty when there is none.
Bytes Answer(ModuleSimulator& sim, const Bytes& frame) {
  const auto answers = Answers(sim, frame);
  EXPECT_LE(answers.size(), 1u);
  return answers.empty() ? Bytes{} : answers[0];
}

Bytes Zeros(std::size_t n) { return Bytes(n, 0); }

TEST(ModuleSimulator, StoresProgramRecordsAndReadsBackTheirFirst14Bytes) {
  ModuleSimulator sim;
  const Bytes header{0, 0, 0, 2, 0, 2, 0, 0, 0, 25, 0xAB, 0xCD, 0, 0};
  const Bytes short_image{5, 0x20, 1, 3, 2};
  Bytes long_image(20);
  for (std::size_t i = 0; i < long_image.size(); ++i) long_image[i] = static_cast<std::uint8_t>(i + 1);
  long_image[0] = 20;

  EXPECT_EQ(Answer(sim, Data('V', 0, header)), Ack('V', 0, 14));
  EXPECT_EQ(Answer(sim, Data('V', 1, short_image)), Ack('V', 1, 5));
  EXPECT_EQ(Answer(sim, Data('V', 2, long_image)), Ack('V', 2, 20));
  EXPECT_EQ(Answer(sim, Data('V', 300, short_image)), Ack('V', 300, 5));

  EXPECT_EQ(Answer(sim, Request('S', 0)), Response('S', header));
  EXPECT_EQ(Answer(sim, Request('S', 1)), Response('S', Cat(short_image, Zeros(9))));
  EXPECT_EQ(Answer(sim, Request('S', 2)), Response('S', Bytes(long_image.begin(), long_image.begin() + 14)));
  EXPECT_EQ(Answer(sim, Request('S', 300)), Response('S', Cat(short_image, Zeros(9))));
  // Never written: 14 zero bytes, for any record number.
  EXPECT_EQ(Answer(sim, Request('S', 3)), Response('S', Zeros(14)));
  EXPECT_EQ(Answer(sim, Request('S', 65535)), Response('S', Zeros(14)));

  // Rewriting a record replaces it whole.
  EXPECT_EQ(Answer(sim, Data('V', 2, {3, 0x80, 9})), Ack('V', 2, 3));
  EXPECT_EQ(Answer(sim, Request('S', 2)), Response('S', Cat({3, 0x80, 9}, Zeros(11))));
  EXPECT_EQ(sim.Memory().m_records.size(), 4u);
}

TEST(ModuleSimulator, StoresPacketsZeroTo31AndIgnoresOthers) {
  ModuleSimulator sim;
  const Bytes hex_packet{5, 1, 1, 2, 3};
  EXPECT_EQ(Answer(sim, Data('W', 0, hex_packet)), Ack('W', 0, 5));
  EXPECT_EQ(Answer(sim, Data('W', 31, {2, 0})), Ack('W', 31, 2));
  EXPECT_EQ(Answer(sim, Request('T', 0)), Response('T', hex_packet));
  EXPECT_EQ(Answer(sim, Request('T', 31)), Response('T', {2, 0}));
  EXPECT_EQ(Answer(sim, Request('T', 7)), Response('T', {2, 0})) << "never written: empty";

  // Packet 32 does not exist: neither stored nor answered.
  const ModuleMemory before = sim.Memory();
  const auto written = sim.Feed(Data('W', 32, hex_packet).data(), 14);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(written[0].m_answer.empty());
  EXPECT_FALSE(written[0].m_change.has_value());
  EXPECT_EQ(sim.Memory(), before);
  EXPECT_EQ(Answer(sim, Request('T', 32)), Bytes{});
  EXPECT_EQ(Answer(sim, Request('T', 0x0100)), Bytes{});
}

TEST(ModuleSimulator, ClockRunsOnFromTheValueLastSet) {
  std::int64_t host = 1'000'000;
  ModuleSimulator sim(1, [&host] { return host; });
  // 2015-01-01 08:00:00 local time, as the configurator sets it.
  const Bytes value{0x54, 0xA4, 0xFE, 0x80};
  EXPECT_EQ(Answer(sim, Data('X', 0, value)), Ack('X', 0, 4));
  EXPECT_EQ(Answer(sim, Request('U', 0)), Response('U', value));
  host += 61;
  EXPECT_EQ(Answer(sim, Request('U', 0)), Response('U', {0x54, 0xA4, 0xFE, 0xBD}));
  EXPECT_EQ(FormatClockValue(0x54A4FE80), "2015-01-01 08:00:00 Thu");

  // Only a 4-byte value sets the clock.
  EXPECT_EQ(Answer(sim, Data('X', 0, {1, 2, 3})), Bytes{});
  EXPECT_EQ(Answer(sim, Request('U', 0)), Response('U', {0x54, 0xA4, 0xFE, 0xBD}));
}

TEST(ModuleSimulator, RemoteReportsComeFromTheSetReportOrWait) {
  ModuleSimulator sim;
  const Bytes report{0, 0, 0, 7, 0x12, 0x34, 0x56, 0x78};
  const Bytes wireless = Request('U', 1);
  auto waiting = sim.Feed(wireless.data(), wireless.size());
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_TRUE(waiting[0].m_answer.empty());
  EXPECT_TRUE(waiting[0].m_awaits_remote);
  EXPECT_EQ(waiting[0].m_query, 1);
  EXPECT_EQ(sim.RemoteAnswer({7, 0x12345678}), Response('U', report));

  sim.SetRemoteReport(RemoteReport{7, 0x12345678});
  EXPECT_EQ(Answer(sim, Request('U', 1)), Response('U', report));
  EXPECT_EQ(Answer(sim, Request('U', 2)), Response('U', report));
  EXPECT_EQ(Answer(sim, Request('U', 3)), Bytes{}) << "no such query";
}

TEST(ModuleSimulator, AnswersOnlyGoodFramesForItsAddress) {
  const Bytes read0 = Request('S', 0);
  Bytes bad_crc = read0;
  bad_crc.back() ^= 0x01;
  // A good frame for module 2 whose data hold a good request for module 1: passed
  // over whole, the request inside is not answered.
  const Bytes foreign_carrier = Data('W', 0, Cat({10, 1}, read0), 2);
  const Bytes zeros14 = Response('S', Zeros(14));
  struct Case {
    const char* what;
    Bytes stream;
    std::vector<Bytes> answers;
  } cases[] = {
      {"good request", read0, {zeros14}},
      {"bad CRC", bad_crc, {}},
      {"another address", Request('S', 0, 2), {}},
      {"junk, then a request", Cat({0x00, 0xFF, 0x01, 0x99, 0x02, 0x01}, read0), {zeros14}},
      {"bad CRC, then a request", Cat(bad_crc, read0), {zeros14}},
      {"two requests at once", Cat(read0, Request('T', 0)), {zeros14, Response('T', {2, 0})}},
      {"foreign frame carrying ours", foreign_carrier, {}},
      {"foreign frame, then ours", Cat(foreign_carrier, read0), {zeros14}},
  };
  for (const auto& c : cases) {
    ModuleSimulator sim;
    EXPECT_EQ(Answers(sim, c.stream), c.answers) << c.what;
    // The same stream one byte at a time frames the same way.
    ModuleSimulator trickle;
    std::vector<Bytes> answers;
    for (std::uint8_t b : c.stream)
      for (const auto& a : Answers(trickle, {b})) answers.push_back(a);
    EXPECT_EQ(answers, c.answers) << c.what << ", byte by byte";
  }

  ModuleSimulator five(5);
  EXPECT_EQ(Answers(five, Cat(read0, Request('S', 0, 5))), std::vector<Bytes>{Response('S', Zeros(14), 5)});
}

TEST(ModuleSimulator, AnIncompleteFrameIsGivenUpWhenTheLineGoesQuiet) {
  ModuleSimulator sim;
  // Looks like the start of a W frame with 32 data bytes; the request after it is
  // taken for part of that frame until the line goes quiet.
  const Bytes stream = Cat({0x01, 'W', 0x00, 0x01, 0x00, 0x20, 0x20}, Request('S', 0));
  EXPECT_TRUE(Answers(sim, stream).empty());
  const auto after_idle = sim.LineIdle();
  ASSERT_EQ(after_idle.size(), 1u);
  EXPECT_EQ(after_idle[0].m_answer, Response('S', Zeros(14)));
  EXPECT_EQ(sim.Framer().Buffered(), 0u);

  // A frame carrying a request of ours in its data, arriving piecemeal, is one frame.
  const Bytes carrier = Data('W', 4, Cat({10, 1}, Request('S', 0)));
  std::vector<Bytes> answers;
  for (std::uint8_t b : carrier)
    for (const auto& a : Answers(sim, {b})) answers.push_back(a);
  EXPECT_EQ(answers, std::vector<Bytes>{Ack('W', 4, 10)});
}

TEST(ModuleSimulator, EndlessJunkKeepsTheBufferBounded) {
  ModuleSimulator sim;
  std::mt19937 rng(12345);
  // Junk rich in the address byte and the letters, so that many candidates are tried.
  const std::uint8_t alphabet[] = {0x01, 'S', 'T', 'U', 'V', 'W', 'X', 0x00, 0xFF, 0x0E};
  for (int round = 0; round < 2000; ++round) {
    Bytes chunk(rng() % 1024);
    for (auto& b : chunk) b = (rng() % 2) ? alphabet[rng() % sizeof alphabet] : static_cast<std::uint8_t>(rng());
    sim.Feed(chunk.data(), chunk.size());
    ASSERT_LE(sim.Framer().Buffered(), RequestFramer::kMaxFrameSize);
  }
  sim.LineIdle();
  EXPECT_EQ(Answer(sim, Request('T', 3)), Response('T', {2, 0})) << "still frames after the junk";
}

}  // namespace
}  // namespace iom
