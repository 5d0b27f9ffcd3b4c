// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One entry of the module program: a condition or an action. It has two forms: the
// record held here (three flags, a 256-byte body, a remark) and the byte image, 3 to
// 255 bytes led by its own length, which project files and the module store.
#include <array>
#include <cstdint>
#include <string>

#include "editions/Edition.h"

namespace iom {

// Body layout.
constexpr int kBodyKind = 0;
constexpr int kBodyParam1 = 1;
constexpr int kBodyParam2 = 2;
constexpr int kBodyValue = 3;      // value area starts here
constexpr int kBodyValue2 = 7;     // second 32-bit value
constexpr int kBodyRunLength = 3;  // byte-run kinds: n
constexpr int kBodyRunData = 4;    // byte-run kinds: the n bytes
constexpr int kBodyHour = 4, kBodyMinute = 5, kBodySecond = 6;  // time of day
constexpr int kBodySize = 256;

// A byte run longer than this cannot be imaged: its image length n + 6 would not fit
// in the length byte. Longer runs arriving from a file or a module are clamped.
constexpr int kMaxRunLength = 249;

class Instruction {
 public:
  Instruction() { Clear(); }

  void Clear();

  // Image length L from the kind table (0 for an unknown kind). The edition decides
  // which condition kinds exist.
  std::uint8_t ImageLength(Edition edition) const;
  // Image byte j (0: L, 1: flags, j >= 2: body j - 2). Callers ask only for j < L.
  std::uint8_t ImageByte(std::uint8_t j, Edition edition) const;
  void SetImageByte(std::uint8_t j, std::uint8_t v);

  // True for the kinds whose value area is a byte run (text or data).
  bool IsByteRunKind() const;
  // The byte-run length as it is imaged: body 3, at most kMaxRunLength.
  std::uint8_t RunLength() const;
  // Clamps an over-long byte-run length in body 3 to kMaxRunLength.
  // Returns true when it had to.
  bool ClampRunLength();

  std::string KindName(Edition edition) const;
  std::string Param1Name(Edition edition) const;
  std::string Param2Name(Edition edition) const;
  std::string Text(Edition edition) const;  // display text, see InstructionText

  std::uint32_t Value1() const;
  std::uint32_t Value2() const;
  void SetValue1(std::uint32_t v);
  void SetValue2(std::uint32_t v);

  bool operator==(const Instruction&) const = default;

  std::uint8_t m_is_action;
  std::uint8_t m_head;
  std::uint8_t m_or_previous;
  std::array<std::uint8_t, kBodySize> m_body;
  std::string m_remark;  // UTF-8
};

}  // namespace iom
