// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>

#include "model/Instruction.h"

namespace iom::test {

// An entry named by its remark; the name also sets its first parameter, so that
// entries of different names have different images.
inline Instruction Named(char name) {
  Instruction e;
  e.m_body[0] = 1;
  e.m_body[1] = static_cast<std::uint8_t>(name);
  e.m_body[2] = 1;
  e.m_remark = std::string(1, name);
  return e;
}

}  // namespace iom::test
