// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The project as a document to hand over: a head (file, time, edition, address, size,
// entry count), the listing rows as the main window shows them and the 32 packet rows
// as the packet list shows them. Every export format and the print path write this
// one document, so they can never show different rows.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "editions/Edition.h"
#include "model/InstructionList.h"
#include "platform/Translate.h"
#include "tools/DataPacket.h"

namespace iom {

// What an export holds besides its head.
enum class ExportContent { Listing, Packets, Both };

struct ExportListingRow {
  unsigned rule = 0;    // the rule number when the row starts a rule, else 0
  std::string join;     // the join word without its blanks: 输入, 并且, 附加条件：或者 ...
  std::string text;     // the entry's text, without the remark the window shows after it
  std::string remark;
  std::size_t entry = 0;  // the entry's number, from 1
  std::string bytes;      // the entry's image as spaced hex
  std::string row;        // the whole row as the window and `iomconf-cli show` give it
};

struct ExportPacketRow {
  int number = 0;        // 1 to 32
  std::string kind;      // 字节, 字符串, or "" for an empty packet
  std::string contents;  // as the packet list shows it
  std::string row;       // the whole row as the packet list and `iomconf-cli packets` give it
};

struct ExportHeadLine {
  std::string label;
  std::string value;
};

struct ExportDocument {
  std::string title;  // the project's name (its file name without the folder)
  std::vector<ExportHeadLine> head;
  std::string size_label;  // 程序大小：N 字节
  bool has_listing = false;
  bool has_packets = false;
  std::vector<ExportListingRow> listing;
  std::vector<ExportPacketRow> packets;
};

// What the document is made of.
struct ExportSource {
  const InstructionList* program = nullptr;
  const PacketTable* packets = nullptr;
  Edition edition = Edition::Full;
  std::string project_path;  // "" for a project never saved
  std::uint8_t address = 1;  // the module address set in the window
  std::time_t when = 0;      // the time of the export
};

// Column headings of the listing and the packet sections, translated with the context
// kExportHeadingContext (连接 here is the join word, not the link).
inline constexpr const char* kExportHeadingContext = "表头";
inline constexpr const char* kExportListingHeadings[] = {NC_("表头", "规则"), NC_("表头", "连接"), NC_("表头", "内容"),
                                                         NC_("表头", "备注"), NC_("表头", "条目"), NC_("表头", "字节")};
inline constexpr const char* kExportPacketHeadings[] = {NC_("表头", "序号"), NC_("表头", "类型"), NC_("表头", "内容")};
inline constexpr const char* kExportListingTitle = N_("程序");
inline constexpr const char* kExportPacketsTitle = N_("数据包");

// Asked now and then during long work (building, writing, painting the document) with
// the rows done so far and the rows in all; false stops the work.
using ExportProgress = std::function<bool(std::size_t done, std::size_t total)>;

// When `progress` stops it, the document holds the rows made until then.
ExportDocument BuildExportDocument(const ExportSource& source, ExportContent content,
                                   const ExportProgress& progress = {});

// The parts of one packet row: "05 字符串：abc" -> 字符串, abc.
ExportPacketRow SplitPacketRow(int number, const std::string& row);

// "2024-05-01 14:03:09" in local time.
std::string ExportTimeText(std::time_t when);

// The project's name as a title: the file name without folder and extension, or
// "未命名" for a project never saved.
std::string ExportTitle(const std::string& project_path);

}  // namespace iom
