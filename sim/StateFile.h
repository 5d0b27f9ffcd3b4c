#pragma once
// The simulator's state file: the module's memory as text, one item a line, each line
// closed by its own CRC so that damage is found line by line:
//
//   iomsim-state 1
//   clock -28800 *3A1F
//   record 0 0000000200010005AB120000 *51C2
//   packet 3 0501010203 *0F0E
//   end 3 *77A0
//
// "-" stands for no bytes. The last line counts the lines before it, so that a file
// cut short at a line boundary is noticed too. Loading takes every good line and
// counts the others; it never fails on the file's content. Saving replaces the file
// atomically (temporary file in the same folder, then rename).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "sim/ModuleMemory.h"

namespace iom {

struct StateParse {
  ModuleMemory m_memory;
  bool m_recognised = false;     // it starts with the state file's first line
  std::size_t m_damaged = 0;     // lines ignored, plus 1 for a missing or wrong end line
  bool Damaged() const { return !m_recognised || m_damaged > 0; }
};

std::string SerializeState(const ModuleMemory& memory);
StateParse ParseState(std::string_view text);

struct StateLoad {
  bool m_exists = false;  // false: no such file, nothing loaded
  StateParse m_parse;
};

// nullopt when the file exists but cannot be read (error says why).
std::optional<StateLoad> LoadStateFile(const std::string& path, std::string* error = nullptr);
// Writes the memory atomically. False with `error` set on failure; the old file stays.
bool SaveStateFile(const std::string& path, const ModuleMemory& memory, std::string* error = nullptr);

}  // namespace iom
