// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lines up two programs given as byte images, the way a text diff lines up two files:
// an entry inserted or removed on one side shows as one row, not as a change of every
// row after it. The left side holds whole images (what a project holds, what was
// written); the right side holds program records as a module returns them, which may
// carry only the first bytes of a long image.
//
// Two entries match when the right record's length byte equals the left image's
// length and the bytes the record carries (at most `carried` of them) equal the left
// image's. A match where the left image is longer than that is a match "in part": only
// its first bytes could be compared.
//
// Runs of unmatched rows are paired up as changed rows (left and right side by side),
// the rest stay removed (left only) or added (right only). Time and memory stay close
// to linear in the program size: the common head and tail are set aside first, and a
// middle part with more differences than a fixed budget is paired row by row instead
// of searched for its shortest alignment.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace iom {

using ByteImage = std::vector<std::uint8_t>;

enum class DiffKind {
  Same,     // matching entries (see in_part)
  Changed,  // an entry on each side that differ
  Removed,  // an entry only on the left
  Added,    // an entry only on the right
};

struct DiffRow {
  DiffKind kind = DiffKind::Same;
  std::optional<std::size_t> left;   // index into the left list
  std::optional<std::size_t> right;  // index into the right list
  bool in_part = false;              // Same, but compared on the carried bytes only
};

struct ImageDiff {
  std::vector<DiffRow> rows;  // every entry of both sides once, in order

  bool Equal() const;
  std::size_t Differences() const;  // rows that are not Same
  std::size_t InPart() const;       // Same rows compared in part
};

ImageDiff DiffImages(const std::vector<ByteImage>& left, const std::vector<ByteImage>& right, std::size_t carried);

}  // namespace iom
