// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/ImageDiff.h"

#include <gtest/gtest.h>

#include <string>

namespace iom {
namespace {

constexpr std::size_t kCarried = 14;

// An image of `length` bytes led by its length, filled from `seed`.
ByteImage Image(std::uint8_t length, std::uint8_t seed) {
  ByteImage image(length);
  image[0] = length;
  for (std::size_t i = 1; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(seed + i);
  return image;
}

// What a module returns for an image: its first 14 bytes, padded with zeros.
ByteImage Record(const ByteImage& image) {
  ByteImage record(kCarried, 0);
  std::copy_n(image.begin(), std::min(image.size(), kCarried), record.begin());
  return record;
}

std::vector<ByteImage> Records(const std::vector<ByteImage>& images) {
  std::vector<ByteImage> records;
  for (const ByteImage& image : images) records.push_back(Record(image));
  return records;
}

// The rows as a short text: "=" same, "~" same in part, "c" changed, "-" removed, "+" added.
std::string Shape(const ImageDiff& diff) {
  std::string shape;
  for (const DiffRow& row : diff.rows) {
    switch (row.kind) {
      case DiffKind::Same: shape += row.in_part ? '~' : '='; break;
      case DiffKind::Changed: shape += 'c'; break;
      case DiffKind::Removed: shape += '-'; break;
      case DiffKind::Added: shape += '+'; break;
    }
  }
  return shape;
}

// Every entry of both sides appears exactly once, in order, and Same rows really match.
void ExpectWellFormed(const ImageDiff& diff, std::size_t left, std::size_t right) {
  std::size_t next_left = 0, next_right = 0;
  for (const DiffRow& row : diff.rows) {
    if (row.left) {
      EXPECT_EQ(*row.left, next_left++);
    }
    if (row.right) {
      EXPECT_EQ(*row.right, next_right++);
    }
    EXPECT_EQ(row.left.has_value(), row.kind != DiffKind::Added);
    EXPECT_EQ(row.right.has_value(), row.kind != DiffKind::Removed);
  }
  EXPECT_EQ(next_left, left);
  EXPECT_EQ(next_right, right);
}

TEST(ImageDiff, AlignsLikeATextDiff) {
  const ByteImage a = Image(5, 1), b = Image(9, 2), c = Image(14, 3), d = Image(5, 4), e = Image(9, 5);
  ByteImage b_changed = b;
  b_changed[4] ^= 1;
  const struct {
    const char* name;
    std::vector<ByteImage> left, right;
    std::string shape;
  } cases[] = {
      {"equal", {a, b, c}, {a, b, c}, "==="},
      {"both empty", {}, {}, ""},
      {"one byte changed", {a, b, c}, {a, b_changed, c}, "=c="},
      {"an entry inserted", {a, b, c, d}, {a, e, b, c, d}, "=+==="},
      {"an entry removed", {a, b, c, d}, {a, c, d}, "=-=="},
      {"removed at the end", {a, b}, {a}, "=-"},
      {"all new", {}, {a, b}, "++"},
      {"changed and added together", {a, b, d}, {a, e, c, d}, "=c+="},
  };
  for (const auto& c : cases) {
    const ImageDiff diff = DiffImages(c.left, Records(c.right), kCarried);
    EXPECT_EQ(Shape(diff), c.shape) << c.name;
    EXPECT_EQ(diff.Equal(), c.shape.find_first_not_of('=') == std::string::npos) << c.name;
    ExpectWellFormed(diff, c.left.size(), c.right.size());
  }
}

TEST(ImageDiff, LongImagesAreComparedOnTheCarriedBytesOnly) {
  const ByteImage text = Image(36, 7);  // a long text entry: only 14 bytes come back
  ByteImage late = text;
  late[30] ^= 0xFF;  // beyond what a record carries: cannot be seen
  ByteImage early = text;
  early[10] ^= 0xFF;  // within it
  ByteImage other_length = text;
  other_length[0] = 35;

  EXPECT_EQ(Shape(DiffImages({Image(5, 1), text}, Records({Image(5, 1), late}), kCarried)), "=~");
  EXPECT_EQ(Shape(DiffImages({text}, Records({early}), kCarried)), "c");
  EXPECT_EQ(Shape(DiffImages({text}, {Record(other_length)}, kCarried)), "c");
  // A record cut shorter than the image it names never matches.
  EXPECT_EQ(Shape(DiffImages({Image(9, 1)}, {ByteImage{9, 2, 3}}, kCarried)), "c");
  // Bytes after a short image in its record (padding) do not count.
  ByteImage padded = Record(Image(5, 1));
  padded[12] = 0x55;
  EXPECT_EQ(Shape(DiffImages({Image(5, 1)}, {padded}, kCarried)), "=");
}

TEST(ImageDiff, LargeProgramsStayWellFormed) {
  // 20,000 entries with one inserted near the front: one added row, not thousands.
  std::vector<ByteImage> left;
  for (int i = 0; i < 20000; ++i) left.push_back(Image(static_cast<std::uint8_t>(5 + i % 9), static_cast<std::uint8_t>(i)));
  std::vector<ByteImage> right = left;
  right.insert(right.begin() + 3, Image(14, 99));
  right.erase(right.begin() + 15000);
  const ImageDiff shifted = DiffImages(left, Records(right), kCarried);
  EXPECT_EQ(shifted.Differences(), 2u);
  ExpectWellFormed(shifted, left.size(), right.size());

  // Everything different: too many differences to search for the shortest alignment;
  // the rows are paired one by one and still cover both sides once.
  std::vector<ByteImage> other;
  for (int i = 0; i < 20000; ++i) other.push_back(Image(6, static_cast<std::uint8_t>(i * 7 + 3)));
  other.resize(19000);
  const ImageDiff apart = DiffImages(left, Records(other), kCarried);
  ExpectWellFormed(apart, left.size(), other.size());
  EXPECT_FALSE(apart.Equal());
}

}  // namespace
}  // namespace iom
