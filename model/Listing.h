#pragma once
// The main window's view of the whole program: one row per entry with its rule number
// and join word, the program size label and the target-address label. Built from
// scratch on every change.
#include <cstdint>
#include <string>
#include <vector>

#include "editions/Edition.h"
#include "model/InstructionList.h"

namespace iom {

struct Listing {
  std::vector<std::string> rows;
  std::string size_label;     // 程序大小：%u 字节
  std::string address_label;  // 目标地址：%u
};

Listing RenderListing(const InstructionList& program, std::uint8_t target_address, Edition edition);

std::string SizeLabel(std::uint32_t size);
std::string AddressLabel(std::uint8_t target_address);

// Sum of the image lengths of all entries.
std::uint32_t ProgramSize(const InstructionList& program, Edition edition);

}  // namespace iom
