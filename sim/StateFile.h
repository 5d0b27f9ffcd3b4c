// SPDX-License-Identifier: GPL-3.0-or-later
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
// that a change is saved by appending one line (StateJournal).
//
// Several modules behind one link share one file: each line then starts with its
// module's address, under a first line of its own:
//
//   iomsim-state 2
//   @1 clock -28800 *5B0C
//   @2 record 0 0000000200010005AB120000 *2D41
//
// A file of one module keeps the plain form, which names no address: it is loaded for
// whichever module is simulated first. A module in the file that is not simulated in
// this run is kept in the file all the same. Loading takes every good
// line and counts the others; it never fails on the file's content. A full rewrite
// (at start, and when the appended lines outgrow the memory) replaces the file
// atomically: temporary file in the same folder, then rename.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileLock.h"
#include "platform/OutputStream.h"
#include "sim/ModuleMemory.h"

namespace iom {

struct StateParse {
  ModuleMemory m_memory;      // lines that name no module
  ModuleMemories m_modules;   // lines "@N ...", by address
  bool m_recognised = false;  // it starts with the state file's first line
  std::size_t m_damaged = 0;  // lines ignored
  bool Damaged() const { return !m_recognised || m_damaged > 0; }
};

std::string SerializeState(const ModuleMemory& memory);
// The line that saves one item as it now is in `memory`.
std::string StateLine(const ModuleMemory& memory, const MemoryChange& change);
StateParse ParseState(std::string_view text);

// Several modules: the plain form for one, else every line with its address.
std::string SerializeStates(const ModuleMemories& modules);
// The line of one module among several: its item line with the address in front.
std::string StateLine(const ModuleMemory& memory, std::uint8_t address, const MemoryChange& change);
// Item lines a full rewrite writes.
std::size_t StateItemCount(const ModuleMemory& memory);
std::size_t StateItemCount(const ModuleMemories& modules);
// The modules of a loaded file for a run that simulates `addresses` (the first takes
// the lines that name no module): every module of the file, and every simulated one.
ModuleMemories StateModules(const StateParse& parse, const std::vector<std::uint8_t>& addresses);

struct StateLoad {
  bool m_exists = false;  // false: no such file, nothing loaded
  StateParse m_parse;
};

// nullopt when the file exists but cannot be read (error says why).
std::optional<StateLoad> LoadStateFile(const std::string& path, std::string* error = nullptr);
// Writes the memory as every writer does (WriteOutput): a file atomically, a device or
// FIFO written into. False with `error` set on failure; an old file stays.
bool SaveStateFile(const std::string& path, const ModuleMemory& memory, std::string* error = nullptr);

// Keeps a state file up to date: Open rewrites it from the memory, Append adds one
// line per change, in a single write each. Once the appended lines outnumber the
// memory's items by kRewriteSlack, the next Append rewrites the file instead, so the
// file stays within a constant of the memory's size. A file is kept by one journal at
// a time, among all processes: the lock "<file>.lock" beside it, removed at the end,
// makes a second simulator on the same file refuse it rather than lose the first's
// changes.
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

  // The same for several modules. Append takes the change's line and `whole`, which
  // gives the whole file's text and is called only when the file is rewritten.
  bool Open(const std::string& path, const ModuleMemories& modules, std::string* error = nullptr);
  bool Append(const std::string& line, std::size_t items, const std::function<std::string()>& whole,
              std::string* error = nullptr);

 private:
  bool Rewrite(const std::string& text, std::size_t items, std::string* error);

  bool Lock(std::string* error);

  std::string m_path;
  OutputStream m_stream;  // a file added to, or the device or FIFO
  std::unique_ptr<FileLock> m_lock;
  std::size_t m_lines = 0;  // item lines in the file
};

}  // namespace iom
