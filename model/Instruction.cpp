// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/Instruction.h"

#include <algorithm>

#include "model/Bytes.h"
#include "model/Catalogue.h"
#include "model/InstructionText.h"

namespace iom {

// Converts between the editable record of a condition or action and its byte image, and passes
// naming on to the catalogue functions. The action flag chooses between the two catalogues, and
// the kind in body 0 then determines the image length, so both must be set before the length means
// anything. A cleared record has kind 0, which neither catalogue knows, and thus image length 0.
// Body 3 may hold an over-long run until ClampRunLength is called; reading the image clamps it
// without changing the record.
void Instruction::Clear() {
  m_is_action = 0;
  m_head = 0;
  m_or_previous = 0;
  m_body.fill(0);
  m_remark.clear();
}

// The same number means different things on the two sides: 10 is a byte run for an action but not
// for a condition.
bool Instruction::IsByteRunKind() const {
  const int kind = m_body[kBodyKind];
  return m_is_action ? (kind == 10 || kind == 11) : (kind == 16 || kind == 17);
}

std::uint8_t Instruction::RunLength() const {
  return std::min<std::uint8_t>(m_body[kBodyRunLength], kMaxRunLength);
}

bool Instruction::ClampRunLength() {
  if (!IsByteRunKind() || m_body[kBodyRunLength] <= kMaxRunLength) return false;
  m_body[kBodyRunLength] = kMaxRunLength;
  return true;
}

std::uint8_t Instruction::ImageLength(Edition edition) const {
  // Clamped first, so that adding 6 gives at most 255 and cannot wrap.
  const std::uint8_t n = RunLength();
  return m_is_action ? ActionKindName(m_body[kBodyKind], n).image_length
                     : ConditionKindName(edition, m_body[kBodyKind], n).image_length;
}

std::uint8_t Instruction::ImageByte(std::uint8_t j, Edition edition) const {
  if (j == 0) return ImageLength(edition);
  if (j == 1) {
    // Only the low bit of each flag is imaged: an action with the or flag set gives 0xA0.
    return static_cast<std::uint8_t>(((m_is_action & 1) << 7) | ((m_head & 1) << 6) |
                                     ((m_or_previous & 1) << 5));
  }
  // The run length is imaged as clamped so that the image always agrees with itself.
  if (j - 2 == kBodyRunLength && IsByteRunKind()) return RunLength();
  return m_body[j - 2];
}

void Instruction::SetImageByte(std::uint8_t j, std::uint8_t v) {
  // The length is derived from the kind, so a length byte read in is dropped.
  if (j == 0) return;
  if (j == 1) {
    // Bits 0 to 4 are ignored and come back as zero from ImageByte.
    m_is_action = (v >> 7) & 1;
    m_head = (v >> 6) & 1;
    m_or_previous = (v >> 5) & 1;
    return;
  }
  m_body[j - 2] = v;
}

std::string Instruction::KindName(Edition edition) const {
  // The run length affects only the image length, so 0 will do for the name.
  return m_is_action ? ActionKindName(m_body[kBodyKind], 0).name
                     : ConditionKindName(edition, m_body[kBodyKind], 0).name;
}

std::string Instruction::Param1Name(Edition edition) const {
  return m_is_action ? ActionParam1Name(m_body[kBodyKind], m_body[kBodyParam1])
                     : ConditionParam1Name(edition, m_body[kBodyKind], m_body[kBodyParam1]);
}

std::string Instruction::Param2Name(Edition edition) const {
  return m_is_action ? ActionParam2Name(m_body[kBodyKind], m_body[kBodyParam2])
                     : ConditionParam2Name(edition, m_body[kBodyKind], m_body[kBodyParam2]);
}

std::string Instruction::Text(Edition edition) const { return InstructionText(*this, edition); }

std::uint32_t Instruction::Value1() const { return ReadU32BE(&m_body[kBodyValue]); }
std::uint32_t Instruction::Value2() const { return ReadU32BE(&m_body[kBodyValue2]); }
// Body 3 is also the run length of the byte-run kinds, so on those this overwrites the length and
// the first three data bytes.
void Instruction::SetValue1(std::uint32_t v) { WriteU32BE(&m_body[kBodyValue], v); }
void Instruction::SetValue2(std::uint32_t v) { WriteU32BE(&m_body[kBodyValue2], v); }

}  // namespace iom
