#pragma once
// The simulator's state file: the module's memory as text, one item a line, each line
// closed by the CRC-16/MODBUS of the text before it, so that damage is found and costs
// only the damaged line:
//
//   iomsim-state 1
//   clock -28800 *3A1F
//   record 0 0000000200010005AB120000 *51C2
//   packet 3 0501010203 *0F0E
//
// "-" stands for no bytes. A later line for the same item replaces an earlier one, so
// that a change is saved by appending one line (StateJournal). Loading takes every good
// line and counts the others; it never fails on the file's content. A full rewrite
// (at start, and when the appended lines outgrow the memory) replaces the file
// atomically: temporary file in the same folder, then rename.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "sim/ModuleMemory.h"

namespace iom {

struct StateParse {
  ModuleMemory m_memory;
  bool m_recognised = false;  // it starts with the state file's first line
  std::size_t m_damaged = 0;  // lines ignored
  bool Damaged() const { return !m_recognised || m_damaged > 0; }
};

std::string SerializeState(const ModuleMemory& memory);
// The line that saves one item as it now is in `memory`.
std::string StateLine(const ModuleMemory& memory, const MemoryChange& change);
StateParse ParseState(std::string_view text);

struct StateLoad {
  bool m_exists = false;  // false: no such file, nothing loaded
  StateParse m_parse;
};

// nullopt when the file exists but cannot be read (error says why).
std::optional<StateLoad> LoadStateFile(const std::string& path, std::string* error = nullptr);
// Writes the memory atomically. False with `error` set on failure; the old file stays.
bool SaveStateFile(const std::string& path, const ModuleMemory& memory, std::string* error = nullptr);

// Keeps a state file up to date: Open rewrites it from the memory, Append adds one
// line per change, in a single write each. Once the appended lines outnumber the
// memory's items by kRewriteSlack, the next Append rewrites the file instead, so the
// file stays within a constant of the memory's size.
class StateJournal {
 public:
  static constexpr std::size_t kRewriteSlack = 1024;

  StateJournal() = default;
  ~StateJournal();
  StateJournal(const StateJournal&) = delete;
  StateJournal& operator=(const StateJournal&) = delete;

  bool Open(const std::string& path, const ModuleMemory& memory, std::string* error = nullptr);
  // `memory` already holds the change.
  bool Append(const ModuleMemory& memory, const MemoryChange& change, std::string* error = nullptr);

 private:
  bool Rewrite(const ModuleMemory& memory, std::string* error);
  void Close();

  std::string m_path;
  int m_fd = -1;
  std::size_t m_lines = 0;  // item lines in the file
};

}  // namespace iom
