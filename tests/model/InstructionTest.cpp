// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "model/Instruction.h"
#include "model/InstructionList.h"

namespace iom {
namespace {

using Bytes = std::vector<std::uint8_t>;

Instruction Make(int is_action, Bytes body, int head = 0, int or_prev = 0) {
  Instruction e;
  e.m_is_action = static_cast<std::uint8_t>(is_action);
  e.m_head = static_cast<std::uint8_t>(head);
  e.m_or_previous = static_cast<std::uint8_t>(or_prev);
  for (std::size_t i = 0; i < body.size(); ++i) e.m_body[i] = body[i];
  return e;
}

Bytes Image(const Instruction& e, Edition ed = Edition::Full) {
  Bytes image;
  for (int j = 0; j < e.ImageLength(ed); ++j) image.push_back(e.ImageByte(static_cast<std::uint8_t>(j), ed));
  return image;
}

// Rebuilds an entry the way the project reader and the module read-back do.
Instruction FromImage(const Bytes& image) {
  Instruction e;
  for (std::size_t j = 0; j < image.size(); ++j)
    e.SetImageByte(static_cast<std::uint8_t>(j), image[j]);
  return e;
}

TEST(Instruction, WorkedImages) {
  EXPECT_EQ(Image(Make(0, {1, 3, 2}, 0, 1)), (Bytes{5, 0x20, 1, 3, 2}));
  EXPECT_EQ(Image(Make(1, {2, 1, 1, 0, 0, 0, 100})), (Bytes{9, 0x80, 2, 1, 1, 0, 0, 0, 100}));
  EXPECT_EQ(Image(Make(1, {10, 1, 5, 2, 0x41, 0x42})), (Bytes{8, 0x80, 10, 1, 5, 2, 0x41, 0x42}));
}

// One entry of every value-area layout, on both sides: the image has the kind's
// length, and rebuilding an entry from it gives back the same image. Body bytes past
// the image (here 0xEE, and the parameters of the power-up kind) must neither leak
// into it nor come back.
TEST(Instruction, ImagesOfEveryLayoutRoundTrip) {
  struct Case {
    int is_action;
    Bytes body;
    Bytes image;
  };
  const Case cases[] = {
      {0, {1, 3, 2, 0xEE}, {5, 0x00, 1, 3, 2}},                                    // none
      {0, {6, 3, 4, 0xEE}, {3, 0x00, 6}},                                          // power-up: no parameters
      {0, {3, 1, 4, 0, 0, 1, 44, 0xEE}, {9, 0x00, 3, 1, 4, 0, 0, 1, 44}},          // one number
      {0, {9, 2, 1, 1, 2, 3, 4, 5, 6, 7, 8, 0xEE}, {13, 0x00, 9, 2, 1, 1, 2, 3, 4, 5, 6, 7, 8}},
      {0, {11, 1, 1, 0, 8, 30, 0, 0xEE}, {9, 0x00, 11, 1, 1, 0, 8, 30, 0}},        // time of day
      {0, {16, 1, 5, 0, 0xEE}, {6, 0x00, 16, 1, 5, 0}},                            // empty byte run
      {0, {17, 2, 3, 3, 0x0A, 0xFF, 0x00, 0xEE}, {9, 0x00, 17, 2, 3, 3, 0x0A, 0xFF, 0x00}},
      {0, {18, 5, 2, 3, 0xEE}, {6, 0x00, 18, 5, 2, 3}},                            // state
      {0, {19, 255, 1, 0, 0, 0, 9, 0xEE}, {9, 0x00, 19, 255, 1, 0, 0, 0, 9}},
      {1, {12, 102, 1, 0, 0, 0, 4, 0xEE}, {9, 0x80, 12, 102, 1, 0, 0, 0, 4}},
      {1, {13, 1, 1, 0, 0, 0x9C, 0x41, 0, 0, 0, 5, 0xEE},
       {13, 0x80, 13, 1, 1, 0, 0, 0x9C, 0x41, 0, 0, 0, 5}},
      {1, {11, 1, 1, 1, 0x55, 0xEE}, {7, 0x80, 11, 1, 1, 1, 0x55}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "side " << c.is_action << " kind " << int{c.body[0]});
    const Instruction e = Make(c.is_action, c.body);
    EXPECT_EQ(Image(e), c.image);
    const Instruction back = FromImage(c.image);
    EXPECT_EQ(Image(back), c.image);
    for (std::size_t k = c.image.size() - 2; k < kBodySize; ++k)
      ASSERT_EQ(back.m_body[k], 0) << "body " << k << " lies past the image";
  }
}

TEST(Instruction, FlagsByte) {
  Instruction e;
  e.SetImageByte(1, 0xE0);
  EXPECT_EQ((std::vector<int>{e.m_is_action, e.m_head, e.m_or_previous}), (std::vector<int>{1, 1, 1}));
  e.SetImageByte(1, 0x1F);
  EXPECT_EQ((std::vector<int>{e.m_is_action, e.m_head, e.m_or_previous}), (std::vector<int>{0, 0, 0}));
  e.SetImageByte(1, 0x40);
  EXPECT_EQ((std::vector<int>{e.m_is_action, e.m_head, e.m_or_previous}), (std::vector<int>{0, 1, 0}));

  // The length byte is never stored: it follows from the kind.
  e = Make(0, {1, 3, 2});
  const Instruction before = e;
  e.SetImageByte(0, 77);
  EXPECT_EQ(e, before);

  // Flag fields holding other values than 0 and 1 are imaged by their bit 0.
  e = Make(1, {1, 1, 1}, 2, 3);
  e.m_is_action = 3;
  EXPECT_EQ(e.ImageByte(1, Edition::Full), 0xA0);
}

TEST(Instruction, ClearedEntryHasNoImage) {
  Instruction e = Make(1, {13, 1, 1, 1, 2, 3, 4}, 1, 1);
  e.m_remark = "x";
  e.Clear();
  EXPECT_EQ(e, Instruction{});
  EXPECT_EQ(e.ImageLength(Edition::Full), 0);
  EXPECT_EQ(e.Text(Edition::Full), "  ");
}

TEST(Instruction, OverlongByteRunIsImagedClamped) {
  // A run length of 250 cannot be imaged (L = 256); it is imaged as 249 bytes.
  Instruction e = Make(0, {16, 1, 5, 250});
  EXPECT_EQ(e.ImageLength(Edition::Full), 255);
  EXPECT_EQ(e.ImageByte(5, Edition::Full), 249);
  EXPECT_TRUE(e.ClampRunLength());
  EXPECT_EQ(e.m_body[kBodyRunLength], 249);
  EXPECT_FALSE(e.ClampRunLength());

  // Body 3 of other kinds is an ordinary value byte and stays as it is.
  e = Make(1, {2, 1, 1, 250, 0, 0, 1});
  EXPECT_EQ(e.ImageLength(Edition::Full), 9);
  EXPECT_EQ(e.ImageByte(5, Edition::Full), 250);
  EXPECT_FALSE(e.ClampRunLength());
  EXPECT_EQ(e.m_body[kBodyRunLength], 250);
}

TEST(Instruction, KindsMissingFromTheSerialEditionHaveNoImage) {
  for (int kind : {18, 19}) {
    const Instruction e = Make(0, {static_cast<std::uint8_t>(kind), 1, 1, 3});
    EXPECT_GT(e.ImageLength(Edition::Full), 0);
    EXPECT_EQ(e.ImageLength(Edition::SerialOnly), 0);
    EXPECT_EQ(e.KindName(Edition::SerialOnly), "");
  }
  // Actions are the same in both editions.
  EXPECT_EQ(Make(1, {13}).ImageLength(Edition::SerialOnly), 13);
}

TEST(Instruction, ValuesAreBigEndian) {
  Instruction e;
  e.SetValue1(0x01020304);
  e.SetValue2(0xFFFFFFFE);
  EXPECT_EQ((Bytes(e.m_body.begin() + 3, e.m_body.begin() + 11)), (Bytes{1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFE}));
  EXPECT_EQ(e.Value1(), 0x01020304u);
  EXPECT_EQ(e.Value2(), 0xFFFFFFFEu);
}

TEST(InstructionList, IndexOperationsKeepOrderAndCopies) {
  auto entry = [](int tag) { return Make(0, {1, static_cast<std::uint8_t>(tag), 1}); };
  auto tags = [](const InstructionList& l) {
    std::vector<int> t;
    for (std::size_t i = 0; i < l.Count(); ++i) t.push_back(l.At(i).m_body[kBodyParam1]);
    return t;
  };
  InstructionList l;
  l.Append(entry(1));
  l.Append(entry(3));
  l.InsertBefore(1, entry(2));
  l.InsertAfter(2, entry(4));
  l.InsertBefore(0, entry(0));
  EXPECT_EQ(tags(l), (std::vector<int>{0, 1, 2, 3, 4}));
  l.RemoveAt(0);
  l.SetAt(3, entry(9));
  EXPECT_EQ(tags(l), (std::vector<int>{1, 2, 3, 9}));

  Instruction copy = l.At(0);
  copy.m_remark = "changed";
  EXPECT_EQ(l.At(0).m_remark, "") << "entries are held by value";

  l.RemoveAll();
  EXPECT_EQ(l.Count(), 0u);
}

}  // namespace
}  // namespace iom
