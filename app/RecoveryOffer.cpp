// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/RecoveryOffer.h"

#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>

#include "app/ProjectFile.h"
#include "link/ModuleContents.h"
#include "model/ImageDiff.h"
#include "model/Listing.h"
#include "platform/Format.h"
#include "platform/Translate.h"

namespace iom {
namespace {

// Works out the state of a left copy and the words shown for it, keeping nothing between calls.
// FirstDifference reads the project from disk and compares it with the copy in three stages,
// program images, then remarks, then data packets, and the first stage that finds a difference
// gives the text. OfferDetail puts that text under the project's name, while NoticeLine and
// StateText put a RecoveryState into words.
constexpr const char* kUntitled = N_("未命名工程");

// The rule entry `index` belongs to (rules are numbered from 1, as the list shows them).
unsigned RuleOf(const InstructionList& program, std::size_t index) {
  unsigned rule = 0;
  // The entry itself is counted: with rules starting at entries 0 and 2, entry 1 gives rule 1 and
  // entry 2 gives rule 2.
  for (std::size_t i = 0; i <= index && i < program.Count(); ++i)
    if (StartsRule(program.At(i), i > 0 ? &program.At(i - 1) : nullptr)) ++rule;
  return rule;
}

// An entry as its row of the list shows it, without the rule number.
std::string EntryText(const InstructionList& program, std::size_t index, Edition edition) {
  const Instruction& entry = program.At(index);
  std::string text = JoinWord(entry, index > 0 ? &program.At(index - 1) : nullptr) + entry.Text(edition);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool SamePackets(const PacketTable& a, const PacketTable& b) {
  // b is indexed by the size of a, so it must hold at least as many packets.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].m_text != b[i].m_text || a[i].m_is_hex != b[i].m_is_hex) return false;
  return true;
}

std::string FirstRule(const InstructionList& program, Edition edition) {
  if (program.Count() == 0) return Tr("没有程序");
  return Format(Tr("规则 1：%s"), EntryText(program, 0, edition).c_str());
}

}  // namespace

RecoveryState StateOf(const LeftCopy& left, const std::optional<std::string>& asked_for) {
  // The order matters. A damaged copy may lack its project and time, so it is settled before they
  // are used, and an old copy of another project counts as Older, not as OtherProject.
  if (!left.problem.empty()) return RecoveryState::Damaged;
  if (!NewerThanProject(left.info)) return RecoveryState::Older;
  if (asked_for && !SameProject(left.info.project, *asked_for)) return RecoveryState::OtherProject;
  return RecoveryState::Offered;
}

bool SameProject(const std::string& a, const std::string& b) {
  // Two empty paths are both untitled work and match; an empty path never matches a named project.
  if (a.empty() || b.empty()) return a == b;
  if (a == b) return true;
  std::error_code ec;
  // Different spellings, such as a path through a link, can name one file, so the file system is
  // asked. If it cannot tell, for instance because the files have gone, the result is false.
  return std::filesystem::equivalent(a, b, ec);
}

std::string CopyTimeText(std::int64_t seconds) {
  if (seconds == 0) return "—";  // not known: what was kept beside the copy is lost
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return std::to_string(seconds);
  char text[32];
  // A four-digit year gives 19 characters and the closing zero, which fit in 32. strftime returns
  // 0 when the text does not fit, and the bare seconds are shown then.
  return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) > 0 ? text : std::to_string(seconds);
}

std::string CopyProjectText(const RecoveryInfo& info) { return info.project.empty() ? Tr(kUntitled) : info.project; }

std::string FirstDifference(const RecoveryContents& copy, const std::string& project, Edition edition) {
  InstructionList disk;
  auto disk_packets = std::make_unique<PacketTable>();
  if (project.empty() || !ReadProject(project, PlaceMode::Replace, -1, disk, *disk_packets, edition).ok)
    return FirstRule(copy.program, edition);
  const ImageDiff diff = DiffImages(ProgramImages(disk, edition), ProgramImages(copy.program, edition),
                                    std::numeric_limits<std::size_t>::max());
  for (const DiffRow& row : diff.rows) {
    if (row.kind == DiffKind::Same) continue;
    if (row.kind == DiffKind::Removed) {
      // A removed entry exists only in the project, so its rule number and text come from disk.
      // Other differing rows are numbered as in the copy.
      return Format(Tr("与工程文件的第一处不同：规则 %u 中的“%s”已删去"), RuleOf(disk, *row.left),
                    EntryText(disk, *row.left, edition).c_str());
    }
    return Format(Tr("与工程文件的第一处不同：规则 %u，%s"), RuleOf(copy.program, *row.right),
                  EntryText(copy.program, *row.right, edition).c_str());
  }
  // The same images: a remark may still differ.
  for (std::size_t i = 0; i < copy.program.Count(); ++i) {
    // With no differing row, both programs are taken to have the same entries in the same places,
    // so one index serves both.
    if (copy.program.At(i).m_remark != disk.At(i).m_remark) {
      return Format(Tr("与工程文件的第一处不同：规则 %u，%s"), RuleOf(copy.program, i),
                    EntryText(copy.program, i, edition).c_str());
    }
  }
  return SamePackets(*copy.packets, *disk_packets) ? Tr("与工程文件相同") : Tr("程序与工程文件相同，数据包不同");
}

std::string OfferDetail(const LeftCopy& left, Edition edition) {
  return CopyProjectText(left.info) + "\n" +
         Format(Tr("%zu 条程序；%s"), left.contents.program.Count(),
                FirstDifference(left.contents, left.info.project, edition).c_str());
}

std::string OfferQuestion(const RecoveryInfo& info) {
  return Format(Tr("发现未保存的修改（%s）。是否恢复？"), CopyTimeText(info.saved).c_str());
}

std::string NoticeLine(const LeftCopy& left, RecoveryState state, const std::string& damaged_folder) {
  const std::string project = CopyProjectText(left.info);
  const std::string time = CopyTimeText(left.info.saved);
  const std::size_t entries = left.contents.program.Count();
  switch (state) {
    case RecoveryState::Older:
      return Format(Tr("%s（%s，%zu 条程序）：早于工程文件"), project.c_str(), time.c_str(), entries);
    case RecoveryState::OtherProject:
      return Format(Tr("%s（%s，%zu 条程序）：启动时打开的是另一个工程"), project.c_str(), time.c_str(), entries);
    case RecoveryState::Damaged:
      return Format(Tr("%s（%s）：无法完整读取（%s），已移到 %s"), project.c_str(), time.c_str(), left.problem.c_str(),
                    damaged_folder.c_str());
    // Named so that the switch covers every state; the line is then just the project's name.
    case RecoveryState::Offered: break;
  }
  return project;
}

std::string NoticeText(std::size_t copies) { return Format(Tr("%zu 个恢复副本未在启动时提供恢复："), copies); }

std::string NoticeTail() { return Tr("可在“文件 ▸ 恢复副本…”中查看、打开或删除。"); }

std::string StateText(RecoveryState state) {
  switch (state) {
    case RecoveryState::Offered:
    // What separates these two is only which project start-up was asked for, which does not matter
    // in the list.
    case RecoveryState::OtherProject: return Tr("可恢复");
    case RecoveryState::Older: return Tr("早于工程文件");
    case RecoveryState::Damaged: return Tr("已损坏");
  }
  return {};
}

}  // namespace iom
