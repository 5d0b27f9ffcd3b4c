// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ProjectFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "platform/FileIo.h"
#include "platform/Gbk.h"
#include "platform/ProfileFile.h"
#include "platform/Sha256.h"
#include "platform/SystemErrorText.h"
#include "platform/Translate.h"
#include "tools/HexText.h"

namespace iom {
namespace {

constexpr const char* kSectionType = "type";
constexpr const char* kKeyType = "type";
constexpr const char* kSectionNum = "num";
constexpr const char* kKeyEntryCount = "num";
constexpr const char* kKeyPacketCount = "数据包数量";
constexpr const char* kEntrySectionPrefix = "第";
constexpr const char* kEntrySectionSuffix = "条";
constexpr const char* kKeyDataPrefix = "data";
constexpr const char* kKeyRemark = "备注";
constexpr std::string_view kPacketSectionPrefix = "数据区";
constexpr const char* kKeyPacketIndex = "序号";
constexpr const char* kKeyPacketIsHex = "进制16";
constexpr const char* kKeyPacketText = "数据";
// The exact bytes of a string packet when "数据" cannot give them back: a line break (a
// value holds none) or a zero byte and what follows it. Written as "<序号>:<hex bytes>",
// a key of our own that other installations neither read nor remove: they may save the
// section again for another packet, so the bytes count only while the section's 序号
// is the one written beside them and its "数据" is still the text they give.
constexpr const char* kKeyPacketBytes = "数据字节";
constexpr char kPacketBytesSeparator = ':';
constexpr std::size_t kMaxPacketRecordBytes = 255;  // more than any packet sends
constexpr int kMaxDataKeys = 256;  // image bytes 0..255: an image length fits one byte

std::string EntrySection(std::size_t index) {
  return kEntrySectionPrefix + std::to_string(index) + kEntrySectionSuffix;
}

std::string PacketSection(std::uint32_t number) { return std::string(kPacketSectionPrefix) + std::to_string(number); }

const std::string& DataKey(int k) {
  static const std::array<std::string, kMaxDataKeys> keys = [] {
    std::array<std::string, kMaxDataKeys> names;
    for (int i = 0; i < kMaxDataKeys; ++i) names[i] = kKeyDataPrefix + std::to_string(i);
    return names;
  }();
  return keys[static_cast<std::size_t>(k)];
}

// Counts are stored as decimal numbers that the reader takes to 32 bits; a negative
// count means nothing to read.
std::uint32_t CountOf(std::uint32_t stored) {
  return static_cast<std::int32_t>(stored) < 0 ? 0 : stored;
}

Instruction ReadEntry(const ProfileFile& file, std::size_t index, bool& clamped, bool& missing) {
  Instruction entry;
  clamped = false;
  const std::optional<ProfileFile::SectionRef> section = file.FindSection(EntrySection(index));
  missing = !section;
  if (!section) return entry;  // every key would read as missing
  const auto keys = static_cast<int>(std::min<std::uint32_t>(CountOf(file.GetInt(*section, DataKey(0))), kMaxDataKeys));
  for (int k = 0; k < keys; ++k)
    entry.SetImageByte(static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(file.GetInt(*section, DataKey(k))));
  clamped = entry.ClampRunLength();
  entry.m_remark = file.GetString(*section, kKeyRemark);
  return entry;
}

// The number j of a section named exactly as "数据区%d" would name it.
std::optional<std::uint32_t> PacketSectionNumber(std::string_view name) {
  if (name.substr(0, kPacketSectionPrefix.size()) != kPacketSectionPrefix) return std::nullopt;
  std::string_view digits = name.substr(kPacketSectionPrefix.size());
  if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0x7FFFFFFF) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// A text as a value of the file holds it: a line break cannot stand in a value.
std::string AsStored(std::string text) {
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return text;
}

// "41 54 0d 0a" -> the bytes; nullopt for anything else.
std::optional<std::string> ParseByteList(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    int value = 0;
    for (std::size_t digits = 0; i < text.size() && text[i] != ' '; ++i, ++digits) {
      const int digit = HexDigitValue(text[i]);
      if (digit < 0 || digits == 2) return std::nullopt;
      value = value * 16 + digit;
    }
    if (bytes.size() == kMaxPacketRecordBytes) return std::nullopt;
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

// "数据字节" as "<序号>:<hex bytes>": the slot it was written for and the bytes.
std::optional<std::pair<std::uint32_t, std::string>> ParsePacketBytes(std::string_view value) {
  const std::size_t colon = value.find(kPacketBytesSeparator);
  if (colon == std::string_view::npos || colon == 0 || colon > 3) return std::nullopt;
  std::uint32_t slot = 0;
  for (char c : value.substr(0, colon)) {
    if (c < '0' || c > '9') return std::nullopt;
    slot = slot * 10 + static_cast<std::uint32_t>(c - '0');
  }
  std::optional<std::string> bytes = ParseByteList(value.substr(colon + 1));
  if (!bytes || bytes->empty()) return std::nullopt;
  return std::make_pair(slot, std::move(*bytes));
}

void ApplyPacketSection(const ProfileFile& file, const std::string& section, PacketTable& packets) {
  const std::uint32_t slot = file.GetInt(section, kKeyPacketIndex);
  if (slot >= static_cast<std::uint32_t>(kPacketSlots)) return;  // also a negative number
  DataPacket packet;
  packet.m_text = file.GetString(section, kKeyPacketText);
  packet.m_is_hex = static_cast<std::int32_t>(file.GetInt(section, kKeyPacketIsHex));
  if (packet.m_is_hex == 0) {
    const auto exact = ParsePacketBytes(file.GetString(section, kKeyPacketBytes));
    if (exact && exact->first == slot) {
      DataPacket candidate;
      candidate.SetStringBytes(exact->second);
      if (AsStored(candidate.m_text) == packet.m_text) packet = std::move(candidate);  // else "数据" was changed since
    }
  }
  packets[slot] = std::move(packet);
}

void WritePacketSection(ProfileFile& file, const std::string& section, std::size_t slot, const DataPacket& packet) {
  file.SetInt(section, kKeyPacketIndex, static_cast<std::int64_t>(slot));
  file.SetInt(section, kKeyPacketIsHex, packet.m_is_hex);
  // The text as the bytes give it: up to a zero byte, bytes that are no character as
  // they are (the writer turns a line break into a blank).
  file.Set(section, kKeyPacketText, packet.m_text);
  std::string exact;
  if (packet.m_is_hex == 0 && (AsStored(packet.m_text) != packet.m_text || packet.HasExactBytes())) {
    const std::string bytes = packet.StringBytes();
    exact = std::to_string(slot) + kPacketBytesSeparator +
            FormatHexBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  // An earlier save may have left exact bytes here for another packet.
  if (!exact.empty() || file.Get(section, kKeyPacketBytes)) file.Set(section, kKeyPacketBytes, exact);
}

// Applies packet sections 0..count-1 in order. Only the sections the file holds are
// visited; a missing one would read slot 0 with an empty text, and since each of them
// does the same, only the last one matters: it is applied in its place.
void ReadPackets(const ProfileFile& file, PacketTable& packets, std::size_t& missing_sections) {
  const std::uint32_t count = CountOf(file.GetInt(kSectionNum, kKeyPacketCount));
  if (count == 0) return;
  std::vector<std::pair<std::uint32_t, std::string>> present;
  for (std::string& name : file.SectionNames(kPacketSectionPrefix)) {
    std::optional<std::uint32_t> j = PacketSectionNumber(name);
    if (j && *j < count) present.emplace_back(*j, std::move(name));
  }
  std::sort(present.begin(), present.end());
  missing_sections += count - present.size();
  std::int64_t last_missing = static_cast<std::int64_t>(count) - 1;
  for (std::size_t i = present.size(); i > 0 && present[i - 1].first == last_missing; --i) --last_missing;
  auto apply_missing = [&packets] { packets[0].Clear(); };
  bool missing_applied = last_missing < 0;
  for (const auto& [j, name] : present) {
    if (!missing_applied && j > last_missing) {
      apply_missing();
      missing_applied = true;
    }
    ApplyPacketSection(file, name, packets);
  }
  if (!missing_applied) apply_missing();
}

// Reads entries 0..count-1 and places them by the mode. Nothing here can fail, so in
// Replace and Append mode the entries go straight into the program.
void ReadEntries(const ProfileFile& file, std::uint32_t count, PlaceMode mode, int selected_row,
                 InstructionList& program, ProjectReadResult& result) {
  auto read = [&](std::uint32_t i) {
    bool clamped = false, missing = false;
    Instruction entry = ReadEntry(file, i, clamped, missing);
    if (clamped) ++result.clamped_runs;
    if (missing) ++result.missing_sections;
    return entry;
  };
  if (mode == PlaceMode::Replace) program.RemoveAll();
  const bool insert = mode == PlaceMode::Insert && selected_row >= 0 &&
                      static_cast<std::size_t>(selected_row) < program.Count();
  if (!insert) {
    program.Reserve(program.Count() + count);  // every counted entry is placed
    for (std::uint32_t i = 0; i < count; ++i) program.Append(read(i));
    return;
  }
  // One pass instead of one insertion per entry, which would be quadratic.
  InstructionList placed;
  placed.Reserve(program.Count() + count);
  const auto after = static_cast<std::size_t>(selected_row);
  for (std::size_t i = 0; i <= after; ++i) placed.Append(program.At(i));
  for (std::uint32_t i = 0; i < count; ++i) placed.Append(read(i));
  for (std::size_t i = after + 1; i < program.Count(); ++i) placed.Append(program.At(i));
  program = std::move(placed);
}

void Report(const ProgressFn& progress, std::size_t position, std::size_t range_max) {
  if (progress) progress(static_cast<int>(position), static_cast<int>(range_max));
}

void WriteEntry(ProfileFile& file, std::size_t index, const Instruction& entry, Edition edition) {
  const std::string section = EntrySection(index);
  const std::uint8_t length = entry.ImageLength(edition);
  for (int k = 0; k < length; ++k)
    file.SetInt(section, DataKey(k), entry.ImageByte(static_cast<std::uint8_t>(k), edition));
  // An earlier save may have left an image here; without this it would read back.
  if (length == 0 && file.Get(section, DataKey(0))) file.SetInt(section, DataKey(0), 0);
  file.Set(section, kKeyRemark, entry.m_remark);
}

// Reads a project file's profile (see ReadProject); `name` names it in errors.
ProjectReadResult ReadLoaded(const ProfileFile& file, const std::string& name, PlaceMode mode, int selected_row,
                             InstructionList& program, PacketTable& packets) {
  ProjectReadResult result;
  if (file.GetString(kSectionType, kKeyType) != kProjectTypeMarker) {
    result.error = name + Tr(": 不是工程文件（没有工程类型标记，或标记不同）");
    return result;
  }
  const std::uint32_t count = CountOf(file.GetInt(kSectionNum, kKeyEntryCount));
  if (count > static_cast<std::uint32_t>(kMaxProjectEntries)) {
    result.error = name + ": " + std::to_string(count) + Tr(" 条程序，超过 ") + std::to_string(kMaxProjectEntries) +
                   Tr(" 条（文件已损坏？）");
    return result;
  }
  ReadEntries(file, count, mode, selected_row, program, result);
  if (mode == PlaceMode::Replace) {
    ReadPackets(file, packets, result.missing_sections);
    result.overlong_packets = OverlongPackets(packets);
  }
  result.ok = true;
  result.entries_read = count;
  return result;
}

}  // namespace

ProjectReadResult ReadProject(const std::string& path, PlaceMode mode, int selected_row, InstructionList& program,
                              PacketTable& packets, Edition /*edition: the image is read by its stored length*/,
                              std::string* sha256) {
  ProjectReadResult result;
  std::optional<ProfileFile> file = ProfileFile::Load(path, &result.error);
  if (!file) return result;
  if (sha256 != nullptr) *sha256 = Sha256Hex(file->LoadedBytes());
  if (!file->exists()) {
    result.error = path + ": " + SystemErrorText(ENOENT);
    return result;
  }
  return ReadLoaded(*file, path, mode, selected_row, program, packets);
}

ProjectReadResult ReadProjectBytes(std::string_view bytes, const std::string& name, InstructionList& program,
                                   PacketTable& packets) {
  return ReadLoaded(ProfileFile::Parse(bytes), name, PlaceMode::Replace, -1, program, packets);
}

std::string ProjectPathWithExtension(const std::string& path) {
  const std::string_view extension = kProjectExtension;
  if (path.size() >= extension.size() && path.compare(path.size() - extension.size(), extension.size(), extension) == 0)
    return path;
  return path + kProjectExtension;
}

std::string ProjectOutputPath(const std::string& path) {
  return WritesInto(path) ? path : ProjectPathWithExtension(path);
}

// Room for what a write of the program adds at most: its lines ("[第i条]", the data
// keys, the remark) and their text, and the packet sections.
void ReserveFor(ProfileFile& file, const InstructionList& program, const PacketTable& packets, Edition edition) {
  constexpr std::size_t kLineBytes = 16;  // a header or "data12=255" with room to spare
  constexpr std::size_t kPacketLines = 4;
  std::size_t lines = 8, sections = 2, bytes = 64;
  for (std::size_t i = 0; i < program.Count(); ++i) {
    const Instruction& entry = program.At(i);
    const std::size_t entry_lines = entry.ImageLength(edition) + 2u;
    lines += entry_lines;
    bytes += entry_lines * kLineBytes + entry.m_remark.size();
  }
  sections += program.Count();
  for (const DataPacket& packet : packets) {
    if (packet.IsEmpty()) continue;
    lines += kPacketLines;
    ++sections;
    bytes += kPacketLines * kLineBytes + packet.m_text.size();
  }
  file.Reserve(lines, sections, bytes);
}

namespace {

// Sets every key of the project in `file`, telling `progress` how far it got.
void FillProject(ProfileFile& file, const InstructionList& program, const PacketTable& packets, Edition edition,
                 const ProgressFn& progress) {
  ReserveFor(file, program, packets, edition);
  file.Set(kSectionType, kKeyType, kProjectTypeMarker);
  const std::size_t count = program.Count();
  file.SetInt(kSectionNum, kKeyEntryCount, static_cast<std::int64_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    WriteEntry(file, i, program.At(i), edition);
    Report(progress, i, count);
  }
  std::uint32_t written = 0;
  for (std::size_t x = 0; x < packets.size(); ++x) {
    const DataPacket& packet = packets[x];
    if (!packet.IsEmpty()) WritePacketSection(file, PacketSection(written++), x, packet);
    Report(progress, x, packets.size());
  }
  Report(progress, 0, packets.size());
  file.SetInt(kSectionNum, kKeyPacketCount, written);
}

}  // namespace

bool WriteProject(const std::string& path, const InstructionList& program, const PacketTable& packets,
                  Edition edition, const ProgressFn& progress, std::string* error, std::string* sha256,
                  OutputLinks links) {
  const std::optional<OutputTarget> target = ResolveOutput(path, links, error);
  if (!target) return false;
  // A file there is updated; a device or FIFO gets the project alone.
  std::optional<ProfileFile> file =
      target->kind == OutputTarget::Kind::File && target->exists ? ProfileFile::Load(target->path, error) : ProfileFile();
  if (!file) return false;
  FillProject(*file, program, packets, edition, progress);
  const std::string bytes = file->Serialize();
  if (!WriteOutput(*target, bytes, error)) return false;
  if (sha256 != nullptr) *sha256 = Sha256Hex(bytes);
  return true;
}

std::string ProjectBytes(const InstructionList& program, const PacketTable& packets, Edition edition) {
  ProfileFile file;
  FillProject(file, program, packets, edition, nullptr);
  return file.Serialize();
}

}  // namespace iom
