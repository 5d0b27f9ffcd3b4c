// SPDX-License-Identifier: GPL-3.0-or-later
// Reads arbitrary bytes as a project file in each placing mode. Whatever is read must
// write and read back to the same program (the same images under the edition, the same
// remarks) and the same packets: written over the very file it came from (whose other
// lines the writer keeps) and written as a new file. The first bytes of the input go in
// as they are, valid GBK or not, as a remark, a string packet text and a string packet's
// exact bytes (zero bytes and line breaks included): what is read back must encode to
// those very bytes.
// Input layout:
//   byte 0: bits 0-1 the mode (0 replace, 1 append, 2 insert after the selected row,
//           3 insert with none selected), bit 2 the serial-only edition, bits 3-6 the
//           selected row, bit 7 put the type marker's section in front of the file (so
//           that a run from an empty corpus soon gets past the marker)
//   rest:   the file's bytes
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "app/ProjectFile.h"
#include "platform/Gbk.h"
#include "platform/ProfileFile.h"

namespace {

using namespace iom;

// Entries beyond this make a run slow without reaching other code.
constexpr std::int32_t kMaxEntries = 300;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// A folder of our own for the files, removed at exit: in memory where there is such a
// file system (saves flush to disk, which would make every run slow).
class Folder {
 public:
  Folder() {
    char in_memory[] = "/dev/shm/fuzz_project-XXXXXX";
    char on_disk[] = "/tmp/fuzz_project-XXXXXX";
    const char* name = mkdtemp(in_memory);
    if (name == nullptr) name = mkdtemp(on_disk);
    if (name == nullptr) std::abort();
    m_path = name;
  }
  ~Folder() {
    std::remove(File("in.qvl").c_str());
    std::remove(File("new.qvl").c_str());
    ::rmdir(m_path.c_str());
  }
  std::string File(const char* name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

const Folder& Files() {
  static Folder folder;
  return folder;
}

bool WriteBytes(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

Instruction FromImage(std::initializer_list<std::uint8_t> image, const char* remark) {
  Instruction entry;
  std::uint8_t j = 0;
  for (std::uint8_t b : image) entry.SetImageByte(j++, b);
  entry.m_remark = remark;
  return entry;
}

// What a program and its packets are to a file: images, remarks, non-empty packets.
void CheckSame(const InstructionList& a, const InstructionList& b, Edition edition) {
  Check(a.Count() == b.Count());
  for (std::size_t i = 0; i < a.Count(); ++i) {
    const Instruction& x = a.At(i);
    const Instruction& y = b.At(i);
    Check(x.m_remark == y.m_remark);
    const std::uint8_t length = x.ImageLength(edition);
    Check(length == y.ImageLength(edition));
    for (std::uint8_t j = 0; j < length; ++j) Check(x.ImageByte(j, edition) == y.ImageByte(j, edition));
  }
}

void CheckSame(const PacketTable& a, const PacketTable& b) {
  for (std::size_t x = 0; x < a.size(); ++x) {
    Check(a[x].m_text == b[x].m_text);
    Check(a[x].IsEmpty() == b[x].IsEmpty());
    if (a[x].IsEmpty()) continue;
    Check(a[x].m_is_hex == b[x].m_is_hex);
    Check(a[x].SentBytes() == b[x].SentBytes());
  }
}

// Slots and entry of the raw bytes put in.
constexpr std::size_t kRawTextSlot = 29;
constexpr std::size_t kRawBytesSlot = 30;
constexpr std::size_t kRawBytesMax = 64;

// The raw bytes read back from `path` are those put in: the remark of the last entry,
// the text of one packet and the bytes of another.
void CheckRawBytes(const std::string& path, const std::string& text_bytes, const std::string& exact_bytes,
                   Edition edition) {
  InstructionList back;
  auto packets = std::make_unique<PacketTable>();
  Check(ReadProject(path, PlaceMode::Replace, -1, back, *packets, edition).ok);
  Check(back.Count() > 0 && Utf8ToGbk(back.At(back.Count() - 1).m_remark) == text_bytes);
  Check(Utf8ToGbk((*packets)[kRawTextSlot].m_text) == text_bytes);
  Check((*packets)[kRawBytesSlot].SentBytes() == exact_bytes);
}

// Writes the program to `path` and reads it back as a new program.
void CheckRoundTrip(const std::string& path, const InstructionList& program, const PacketTable& packets,
                    Edition edition) {
  std::string error;
  Check(WriteProject(path, program, packets, edition, nullptr, &error));
  InstructionList back;
  auto back_packets = std::make_unique<PacketTable>();
  const ProjectReadResult read = ReadProject(path, PlaceMode::Replace, -1, back, *back_packets, edition);
  Check(read.ok);
  CheckSame(program, back, edition);
  CheckSame(packets, *back_packets);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t control = data[0];
  std::string bytes((control & 0x80) != 0 ? "[type]\r\ntype=plc_in_out_V2\r\n" : "");
  bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
  if (static_cast<std::int32_t>(ProfileFile::Parse(bytes).GetInt("num", "num")) > kMaxEntries) return 0;

  static constexpr PlaceMode kModes[] = {PlaceMode::Replace, PlaceMode::Append, PlaceMode::Insert,
                                         PlaceMode::Insert};
  const PlaceMode mode = kModes[control & 3];
  const Edition edition = (control & 4) != 0 ? Edition::SerialOnly : Edition::Full;
  const int row = (control & 3) == 3 ? -1 : (control >> 3) & 15;

  InstructionList program;
  program.Append(FromImage({5, 0x00, 1, 3, 2}, "输入"));
  program.Append(FromImage({9, 0x80, 2, 1, 1, 0, 0, 0, 100}, ""));
  program.Append(FromImage({5, 0xC0, 1, 2, 1}, " 两端有空格 "));
  auto packets = std::make_unique<PacketTable>();
  (*packets)[0].m_text = "01 02";
  (*packets)[0].m_is_hex = 1;
  (*packets)[31].m_text = "文本";

  const std::string in = Files().File("in.qvl");
  if (!WriteBytes(in, bytes)) std::abort();
  if (!ReadProject(in, mode, row, program, *packets, edition).ok) return 0;

  // Raw bytes: a value holds neither a zero byte nor a line break, exact bytes hold any.
  const std::string exact_bytes(reinterpret_cast<const char*>(data + 1), std::min(size - 1, kRawBytesMax));
  std::string text_bytes;
  for (char c : exact_bytes)
    if (c != '\0' && c != '\r' && c != '\n') text_bytes += c;
  program.Append(FromImage({5, 0x80, 1, 1, 2}, ""));
  Instruction last = program.At(program.Count() - 1);
  last.m_remark = GbkToUtf8(text_bytes);
  program.SetAt(program.Count() - 1, last);
  (*packets)[kRawTextSlot] = DataPacket();
  (*packets)[kRawTextSlot].m_text = GbkToUtf8(text_bytes);
  (*packets)[kRawBytesSlot] = DataPacket();
  (*packets)[kRawBytesSlot].SetStringBytes(exact_bytes);

  CheckRoundTrip(in, program, *packets, edition);
  CheckRawBytes(in, text_bytes, exact_bytes, edition);
  const std::string fresh = Files().File("new.qvl");
  std::remove(fresh.c_str());
  CheckRoundTrip(fresh, program, *packets, edition);
  CheckRawBytes(fresh, text_bytes, exact_bytes, edition);
  return 0;
}
