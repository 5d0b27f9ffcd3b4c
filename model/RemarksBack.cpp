// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/RemarksBack.h"

#include <cstdint>
#include <limits>

#include "model/ImageDiff.h"

namespace iom {
namespace {

// The shortest run of equal entries that is taken as the same part of the program.
constexpr std::size_t kMinEqualRun = 2;

// An image holds the entry's bytes for the given edition and no remark, so entries that differ in
// their remarks alone compare as equal.
std::vector<ByteImage> Images(const InstructionList& program, Edition edition) {
  std::vector<ByteImage> images;
  images.reserve(program.Count());
  for (const Instruction& entry : program.Entries()) {
    const std::uint8_t length = entry.ImageLength(edition);
    ByteImage image(length);
    for (std::uint8_t j = 0; j < length; ++j) image[j] = entry.ImageByte(j, edition);
    images.push_back(std::move(image));
  }
  return images;
}

}  // namespace

std::vector<RemarkBack> RemarksBack(const InstructionList& before, const InstructionList& read, Edition edition) {
  // Both sides hold whole images: every byte is compared.
  const ImageDiff diff =
      DiffImages(Images(before, edition), Images(read, edition), std::numeric_limits<std::size_t>::max());
  // Needed for short programs: two equal programs of one entry form a run of 1, which the minimum
  // length alone would turn down.
  const bool equal = diff.Equal();
  std::vector<RemarkBack> remarks;
  for (std::size_t i = 0; i < diff.rows.size();) {
    std::size_t end = i;
    while (end < diff.rows.size() && diff.rows[end].kind == DiffKind::Same) ++end;
    // A row that is not the same on both sides ends any run; stepping over it keeps the loop
    // moving.
    if (end == i) {
      ++i;
      continue;
    }
    // For rows same, same, different, same the first two qualify as a run of 2, while the last
    // stands alone and is skipped.
    if (equal || end - i >= kMinEqualRun) {
      for (std::size_t r = i; r < end; ++r) {
        const std::string& remark = before.At(*diff.rows[r].left).m_remark;
        const std::size_t index = *diff.rows[r].right;
        if (!remark.empty() && read.At(index).m_remark != remark) remarks.push_back({index, remark});
      }
    }
    i = end;
  }
  return remarks;
}

// The list of remarks is complete before the first entry is changed, and SetAt replaces entries in
// place, so the indices stay valid throughout.
void GiveRemarksBack(const InstructionList& before, InstructionList& read, Edition edition) {
  for (RemarkBack& back : RemarksBack(before, read, edition)) {
    Instruction entry = read.At(back.index);
    entry.m_remark = std::move(back.remark);
    read.SetAt(back.index, entry);
  }
}

}  // namespace iom
