// SPDX-License-Identifier: GPL-3.0-or-later
// Reads arbitrary bytes as a project file and takes what was read through the project's
// JSON form: written as JSON, read back and written as a project file, it must give the
// very bytes a project file written straight from it gives (export json, import-json and
// resave against resave). Only a packet the module could not be given as it stands may
// stop the import, and then the reader of the project file named it too.
// Input layout:
//   byte 0: bit 0 the serial-only edition, bit 7 put the type marker's section in front
//           of the file (so that a run from an empty corpus soon gets past the marker)
//   rest:   the file's bytes
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/ProjectFile.h"
#include "app/ProjectJson.h"
#include "platform/FileIo.h"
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
    char in_memory[] = "/dev/shm/fuzz_json_round_trip-XXXXXX";
    char on_disk[] = "/tmp/fuzz_json_round_trip-XXXXXX";
    const char* name = mkdtemp(in_memory);
    if (name == nullptr) name = mkdtemp(on_disk);
    if (name == nullptr) std::abort();
    m_path = name;
  }
  ~Folder() {
    for (const char* name : {"in.qvl", "straight.qvl", "through-json.qvl"}) std::remove(File(name).c_str());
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

// The bytes of a new project file holding `program` and `packets`.
std::string Written(const char* name, const InstructionList& program, const PacketTable& packets, Edition edition) {
  const std::string path = Files().File(name);
  std::remove(path.c_str());
  std::string error;
  Check(WriteProject(path, program, packets, edition, nullptr, &error));
  std::string bytes;
  Check(ReadWholeFile(path, kMaxProfileFileBytes, bytes) == ReadOutcome::Read);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t control = data[0];
  std::string bytes((control & 0x80) != 0 ? "[type]\r\ntype=plc_in_out_V2\r\n" : "");
  bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
  if (static_cast<std::int32_t>(ProfileFile::Parse(bytes).GetInt("num", "num")) > kMaxEntries) return 0;
  const Edition edition = (control & 1) != 0 ? Edition::SerialOnly : Edition::Full;

  const std::string in = Files().File("in.qvl");
  std::string error;
  if (!WriteFileAtomically(in, bytes, &error)) std::abort();
  InstructionList program;
  auto packets = std::make_unique<PacketTable>();
  const ProjectReadResult read = ReadProject(in, PlaceMode::Replace, -1, program, *packets, edition);
  if (!read.ok) return 0;
  const std::string straight = Written("straight.qvl", program, *packets, edition);

  const std::string json = ProjectJsonText(program, packets.get(), edition, nullptr);
  InstructionList imported;
  auto imported_packets = std::make_unique<PacketTable>();
  const ProjectJsonResult result = ReadProjectJson(json, edition, imported, *imported_packets);
  if (!result.ok) {
    Check(!read.overlong_packets.empty() && result.error.rfind("packets[", 0) == 0);
    return 0;
  }
  Check(read.overlong_packets.empty());
  Check(result.warnings.empty());
  Check(Written("through-json.qvl", imported, *imported_packets, edition) == straight);
  return 0;
}
