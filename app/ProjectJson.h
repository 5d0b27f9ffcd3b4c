// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The project as JSON, for tools that read or write programs (docs/project-json.md):
// each entry with its side, flags, kind and codes by number and by name, its values,
// its remark and its exact image bytes; the packets with kind, text and exact bytes.
// It carries whatever a project file holds: bytes of a remark or a packet text that are
// no character, every packet slot the file can name, a packet's hex flag as stored.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/ExportDocument.h"

namespace iom {

// The form as the first version wrote it, and the version that adds the members a
// reader of version 1 would pass over and so lose (remark_bytes, text_bytes, flag,
// packet numbers over 32). A text is written as version 1 unless it needs them.
inline constexpr int kProjectJsonFirstVersion = 1;
inline constexpr int kProjectJsonVersion = 2;
inline constexpr const char* kProjectJsonFormat = "iomconf-project";

// The largest JSON form import reads (the whole text is in memory while it is read): a
// program as large as a module holds, with long remarks, takes a small part of it.
inline constexpr std::size_t kMaxProjectJsonBytes = std::size_t{256} << 20;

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
// a fault nothing is changed and `error` names the JSON path of the fault. A packet
// that could not go to a module as it stands (see OverlongPacketText) is a fault, and
// so are more than kMaxProjectEntries entries.
//
// Memory: what is read is kept (the program and the packets) and nothing else: the
// text is read as a stream of events, and a value no member uses is passed over without
// being copied. (A text nested deeper than 256 levels, or with a number beyond a
// double's range, is read by the JSON library, which holds one value at a time, twice
// over, while it reads it.)
ProjectJsonResult ReadProjectJson(std::string_view text, Edition edition, InstructionList& program,
                                  PacketTable& packets);

}  // namespace iom
