// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The project as JSON, for tools that read or write programs (docs/project-json.md):
// each entry with its side, flags, kind and codes by number and by name, its values,
// its remark and its exact image bytes; the packets with kind, text and exact bytes.
#include <string>
#include <string_view>
#include <vector>

#include "app/ExportDocument.h"

namespace iom {

inline constexpr int kProjectJsonVersion = 1;
inline constexpr const char* kProjectJsonFormat = "iomconf-project";

// The JSON text (indented, UTF-8, ends in LF). `packets` null: no packets member.
// `doc` (optional) adds the export head under "exported". "" when `progress` stopped it.
std::string ProjectJsonText(const InstructionList& program, const PacketTable* packets, Edition edition,
                            const ExportDocument* doc, const ExportProgress& progress = {});

struct ProjectJsonResult {
  bool ok = false;
  std::string error;                  // "entries[12].action.param1: why" when refused
  std::vector<std::string> warnings;  // "entries[3]: ..." for named fields the bytes overrule
};

// Reads the JSON form into `program` and `packets` (both emptied first). An entry's
// bytes, when given, decide it; without bytes it is built from its named fields. On
// a fault nothing is changed and `error` names the JSON path of the fault.
ProjectJsonResult ReadProjectJson(std::string_view text, Edition edition, InstructionList& program,
                                  PacketTable& packets);

}  // namespace iom
