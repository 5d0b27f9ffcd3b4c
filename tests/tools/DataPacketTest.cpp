// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Gbk.h"
#include "tools/DataPacket.h"

namespace iom {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What the module receives for a packet: Encode, then ByteAt(0) ... ByteAt(count - 1).
Bytes Sent(DataPacket& p) {
  Bytes bytes;
  const unsigned count = p.Encode();
  for (unsigned i = 0; i < count; ++i) bytes.push_back(p.ByteAt(i));
  return bytes;
}

DataPacket Packet(const std::string& text, std::int32_t is_hex) {
  DataPacket p;
  p.m_text = text;
  p.m_is_hex = is_hex;
  return p;
}

TEST(DataPacket, EncodesWhatIsSent) {
  struct Case {
    std::string text;
    std::int32_t is_hex;
    Bytes bytes;
  };
  const Case cases[] = {
      {"11 22 ff", 1, {0x11, 0x22, 0xFF}},
      {" 1  a ", 7, {0x01, 0x0A}},  // any non-zero flag means hex
      {"11 2G", 1, {}},             // bad hex text sends an empty packet
      {"", 1, {}},
      {"11 22", 0, {'1', '1', ' ', '2', '2'}},
      {"AB你好", 0, {'A', 'B', 0xC4, 0xE3, 0xBA, 0xC3}},
      {"€", 0, {0x80}},
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text: \"" + c.text + "\"");
    DataPacket p = Packet(c.text, c.is_hex);
    EXPECT_EQ(Sent(p), c.bytes);
    EXPECT_EQ(p.m_length, c.bytes.size());
    EXPECT_EQ(Bytes(p.m_bytes.begin(), p.m_bytes.begin() + p.m_length), c.bytes);
  }
}

// A string longer than a packet can hold is cut at 255 bytes, never inside a character.
TEST(DataPacket, OverlongStringIsCutOnACharacterBoundary) {
  std::string chinese;
  for (int i = 0; i < 128; ++i) chinese += "好";  // 256 bytes

  DataPacket even = Packet(chinese, 0);
  EXPECT_EQ(even.Encode(), 254);
  EXPECT_EQ(GbkToUtf8(std::string(even.m_bytes.begin(), even.m_bytes.begin() + 254)), chinese.substr(0, 127 * 3));

  DataPacket odd = Packet("A" + chinese, 0);
  const Bytes sent = Sent(odd);
  ASSERT_EQ(sent.size(), 255u);
  EXPECT_EQ(GbkToUtf8(std::string(sent.begin(), sent.end())), "A" + chinese.substr(0, 127 * 3));

  DataPacket ascii = Packet(std::string(300, 'x'), 0);
  EXPECT_EQ(ascii.Encode(), 255) << "not 300 modulo 256";
}

TEST(DataPacket, DecodesWhatArrives) {
  DataPacket p;
  p.m_is_hex = 1;
  p.m_length = 2;
  p.m_bytes[0] = 0x0A;
  p.m_bytes[1] = 0xFF;
  EXPECT_EQ(p.Decode(), 2);
  EXPECT_EQ(p.m_text, "0a ff ");

  p.m_length = 0;
  p.Decode();
  EXPECT_EQ(p.m_text, "");

  // A string packet is read up to its first zero byte, in the module's code page.
  p.Clear();
  const std::string gbk = Utf8ToGbk("你好A");
  std::copy(gbk.begin(), gbk.end(), p.m_bytes.begin());
  p.m_bytes[gbk.size() + 1] = 'Z';
  p.m_length = static_cast<std::uint8_t>(gbk.size());
  EXPECT_EQ(p.Decode(), 5);
  EXPECT_EQ(p.m_text, "你好A");

  // Every one of the 256 bytes non-zero: the text stops at the end of the record.
  p.m_bytes.fill('q');
  p.Decode();
  EXPECT_EQ(p.m_text, std::string(256, 'q'));
}

// A string packet read from a module sends back the very bytes it came as: bytes that
// are no GBK character stay in its text (shown as U+FFFD), a zero byte and what follows
// it are kept beside the text.
TEST(DataPacket, StringBytesComeBackExact) {
  struct Case {
    std::string bytes;
    std::string shown;    // the text, as shown
    bool exact;           // kept beside the text
  };
  const std::string bad = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"\x81\x20\xFF", bad + " " + bad, false},
      {"\x80\xFF", "€" + bad, false},
      {"AT\r\n", "AT\r\n", false},
      {std::string("AB\0CD", 5), "AB", true},
      {std::string("\0A", 2), "", true},   // text starting with a zero byte
      {std::string("\0", 1), "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    DataPacket p;
    p.m_length = static_cast<std::uint8_t>(c.bytes.size());
    std::copy(c.bytes.begin(), c.bytes.end(), p.m_bytes.begin());
    p.Decode();
    EXPECT_EQ(ShownText(p.m_text), c.shown);
    EXPECT_EQ(p.HasExactBytes(), c.exact);
    EXPECT_FALSE(p.IsEmpty());
    EXPECT_EQ(p.SentBytes(), c.bytes);
    EXPECT_EQ(Sent(p), Bytes(c.bytes.begin(), c.bytes.end()));
    DataPacket copy = p;  // a table copied for a dialog keeps them
    EXPECT_EQ(copy.SentBytes(), c.bytes);
    DataPacket set;
    set.SetStringBytes(c.bytes);
    EXPECT_EQ(set.SentBytes(), c.bytes);

    p.m_text = "edited";  // a changed text sends what it says
    EXPECT_FALSE(p.HasExactBytes());
    EXPECT_EQ(p.SentBytes(), "edited");
  }
}

// However long, a packet's bytes are all there to send; one too long for a record is
// named, never cut.
TEST(DataPacket, OverlongPacketsAreNamedNotCut) {
  auto packets = std::make_unique<PacketTable>();
  (*packets)[0].m_text = std::string(253, 'x');
  (*packets)[2].m_text = std::string(300, 'y');
  (*packets)[4].SetStringBytes(std::string(254, '\0'));
  (*packets)[5].m_text = "11 22";
  (*packets)[5].m_is_hex = 1;
  (*packets)[40].m_text = std::string(400, 'z');  // never sent: not named
  EXPECT_EQ((*packets)[2].SentBytes(), std::string(300, 'y'));
  EXPECT_EQ(OverlongPackets(*packets),
            (std::vector<std::string>{"数据包 3 超长：300 字节，最多 253 字节", "数据包 5 超长：254 字节，最多 253 字节"}));
  EXPECT_EQ((*packets)[5].SentBytes(), "\x11\x22");
}

TEST(DataPacket, LineBreaksBecomeCrLf) {
  const std::pair<std::string, std::string> cases[] = {
      {"AT\n", "AT\r\n"}, {"AT\r\n", "AT\r\n"}, {"a\rb", "a\r\nb"}, {"\n\n", "\r\n\r\n"}, {"abc", "abc"},
      {"\r\n\n", "\r\n\r\n"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(WithCrLf(text), want);
}

TEST(DataPacket, ClearEmptiesEverything) {
  DataPacket p = Packet("AB", 1);
  p.m_bytes.fill(9);
  p.m_length = 9;
  p.Clear();
  EXPECT_EQ(p.m_text, "");
  EXPECT_EQ(p.m_is_hex, 0);
  EXPECT_EQ(p.m_length, 0);
  EXPECT_EQ(p.m_bytes, (std::array<std::uint8_t, 256>{}));
  EXPECT_EQ(p.Encode(), 0);
}

}  // namespace
}  // namespace iom
