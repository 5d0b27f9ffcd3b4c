// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The project file (".qvl"): the program and the data packet table in a private-profile
// file with the type marker "plc_in_out_V2".
//
// Layout: [type] type=plc_in_out_V2; [num] num=<entries>, 数据包数量=<packet sections>;
// one section [第<i>条] per entry with data0..data<L-1> (the entry's byte image, data0
// its length L) and 备注 (the remark); one section [数据区<j>] per non-empty packet with
// 序号 (its slot), 进制16 (its hex flag) and 数据 (its text), and for a string packet
// whose bytes 数据 cannot give back (a line break, a zero byte) 数据字节 as
// "<序号>:<hex bytes>". The counts alone decide what is read; sections and keys beyond
// them are ignored. Every string is stored as the bytes it came as, also bytes that are
// no GBK character.
//
// Damaged files are read with these bounds, so that no count in a file can make a read
// hang or take unbounded memory:
// - counts are signed 32-bit numbers; a negative count reads nothing;
// - a file with more than kMaxProjectEntries entries is refused;
// - an entry reads at most 256 data keys (data0..data255), whatever its data0 says;
// - a byte-run length above 249 is clamped to 249 (and counted in clamped_runs);
// - packet sections are looked up among the sections the file holds; a packet section
//   the count names but the file lacks has the effect of an empty one (it empties
//   packet slot 0, whose index it reads as 0).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editions/Edition.h"
#include "model/InstructionList.h"
#include "platform/OutputTarget.h"
#include "platform/Translate.h"
#include "tools/DataPacket.h"

namespace iom {

constexpr const char* kProjectTypeMarker = "plc_in_out_V2";
constexpr const char* kProjectExtension = ".qvl";
// What the window and the command line say first when a project cannot be read or
// written (translated where it is shown); the reason follows on the next line.
constexpr const char* kFileErrorText = N_("文件出错！！！");

// Far beyond any real program (a module holds at most 65535 entries), low enough that a
// damaged count cannot exhaust memory.
constexpr std::int32_t kMaxProjectEntries = 1000000;

enum class PlaceMode {
  Replace,  // empty the program, append the entries, read the packets
  Append,   // keep the program, append the entries, no packets
  Insert,   // keep the program, insert after `selected_row` as one block (append when -1)
};

struct ProjectReadResult {
  bool ok = false;              // false: refused, nothing changed
  std::size_t entries_read = 0;
  std::size_t clamped_runs = 0;  // entries whose byte-run length had to be clamped
  std::string error;             // why the file was refused (for logs and the terminal)
  // Entry and packet sections the counts name but the file lacks (each read as empty):
  // what a file cut short shows.
  std::size_t missing_sections = 0;
  // Replace mode: "数据包 N 超长：…" for each packet too long to be sent. Such a packet
  // is kept whole (and saved whole); the packet list write refuses it.
  std::vector<std::string> overlong_packets;
};

// Reads the project at `path` into `program` (and `packets` in Replace mode). A file
// that does not exist, cannot be read, lacks the exact type marker or holds too many
// entries is refused and changes nothing. In Insert mode a `selected_row` outside the
// program appends. Packets that the file does not name keep their contents. `sha256`
// (optional) gets the digest of the bytes that were parsed.
ProjectReadResult ReadProject(const std::string& path, PlaceMode mode, int selected_row, InstructionList& program,
                              PacketTable& packets, Edition edition, std::string* sha256 = nullptr);

// Reads the bytes of a project file as ReadProject reads a file in Replace mode; `name`
// names it in errors.
ProjectReadResult ReadProjectBytes(std::string_view bytes, const std::string& name, InstructionList& program,
                                   PacketTable& packets);

// The ".qvl" rule: appends ".qvl" unless the path already ends in exactly ".qvl".
std::string ProjectPathWithExtension(const std::string& path);
// The same for a project a command line writes, except that a path written into (a
// device, a FIFO, /dev/stdout: see WritesInto) is used as it is.
std::string ProjectOutputPath(const std::string& path);

using ProgressFn = std::function<void(int position, int range_max)>;

// Writes program and packets into the file at `path` exactly (the caller applies the
// extension rule), updating an existing file in place and keeping lines it does not
// own. An entry without a kind (image length 0) stores its remark only; if its section
// still holds a data0 from an earlier save, that is set to 0 so that the entry reads
// back cleared rather than as the old entry. Atomic: on failure the old file is unchanged, false is returned and `error` says
// why. `progress` (optional) is told the position within the entries, then within the
// packet table, then 0. `sha256` (optional) gets the digest of the bytes written.
// The path follows the rule of every writer (WriteOutput): a device or FIFO gets the
// project alone, written into; `links` says whether a link is followed (a path the
// user gave) or replaced (a file of the program's own).
[[nodiscard]] bool WriteProject(const std::string& path, const InstructionList& program, const PacketTable& packets,
                                Edition edition, const ProgressFn& progress, std::string* error,
                                std::string* sha256 = nullptr, OutputLinks links = OutputLinks::Follow);

// The bytes of a new project file holding program and packets, as WriteProject writes
// them into a file that did not exist.
std::string ProjectBytes(const InstructionList& program, const PacketTable& packets, Edition edition);

}  // namespace iom
