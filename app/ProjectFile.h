#pragma once
// The project file (".qvl"): the program and the data packet table in a private-profile
// file with the type marker "plc_in_out_V2".
#include <cstdint>
#include <functional>
#include <string>

#include "editions/Edition.h"
#include "model/InstructionList.h"
#include "tools/DataPacket.h"

namespace iom {

constexpr const char* kProjectTypeMarker = "plc_in_out_V2";
constexpr const char* kProjectExtension = ".qvl";

enum class PlaceMode {
  Replace,  // empty the program, append the entries, read the packets
  Append,   // keep the program, append the entries, no packets
  Insert,   // keep the program, insert after `selected_row` as one block (append when -1)
};

struct ProjectReadResult {
  bool ok = false;              // false: refused, nothing changed
  std::size_t entries_read = 0;
  std::size_t clamped_runs = 0;  // entries whose byte-run length had to be clamped
};

// Reads the project at `path` into `program` (and `packets` in Replace mode). A file
// that does not exist, cannot be read, or lacks the exact type marker is refused and
// changes nothing.
ProjectReadResult ReadProject(const std::string& path, PlaceMode mode, int selected_row, InstructionList& program,
                              PacketTable& packets, Edition edition);

// The ".qvl" rule: appends ".qvl" unless the path already ends in exactly ".qvl".
std::string ProjectPathWithExtension(const std::string& path);

using ProgressFn = std::function<void(int position, int range_max)>;

// Writes program and packets into the file at `path` exactly (the caller applies the
// extension rule), updating an existing file in place and keeping lines it does not
// own. Atomic: on failure the old file is unchanged, false is returned and `error` says
// why. `progress` (optional) is told the position within the entries, then within the
// packet table, then 0.
bool WriteProject(const std::string& path, const InstructionList& program, const PacketTable& packets,
                  Edition edition, const ProgressFn& progress, std::string* error);

}  // namespace iom
