// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the benchmarks measure on: a folder for their files, and programs and packet
// tables of any size that look like real ones.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/InstructionList.h"
#include "tools/DataPacket.h"

namespace iom {

// A folder for the benchmark's files, removed at exit.
class BenchDir {
 public:
  BenchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "iombench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    m_path = tmpl;
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  std::string File(const std::string& name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

inline const BenchDir& Dir() {
  static BenchDir dir;
  return dir;
}

inline Instruction FromImage(const std::vector<std::uint8_t>& image, std::string remark) {
  Instruction e;
  for (std::size_t j = 0; j < image.size(); ++j) e.SetImageByte(static_cast<std::uint8_t>(j), image[j]);
  e.m_remark = std::move(remark);
  return e;
}

// A program that mixes short and long images of both sides, with Chinese remarks.
inline InstructionList MakeProgram(std::size_t count) {
  const std::vector<std::vector<std::uint8_t>> images = {
      {5, 0x00, 1, 3, 2},                                    // external input
      {9, 0x20, 3, 1, 4, 0, 0, 1, 0},                        // timer compare
      {9, 0x00, 11, 1, 1, 0, 8, 30, 0},                      // time of day
      {11, 0x40, 16, 1, 5, 5, 'h', 'e', 'l', 'l', 'o'},       // fixed string arrives
      {9, 0x80, 2, 1, 1, 0, 0, 0, 100},                      // set timer
      {13, 0x80, 7, 1, 2, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 1},  // wireless send
      {5, 0xC0, 1, 2, 1},                                    // output when not met
  };
  const std::vector<std::string> remarks = {"", "打开客厅灯光", "定时器到达后关闭水泵 pump off", "时间 08:30",
                                            "接收到 hello 字符串"};
  InstructionList program;
  program.Reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    program.Append(FromImage(images[i % images.size()], remarks[i % remarks.size()]));
  return program;
}

inline std::unique_ptr<PacketTable> MakePackets() {
  auto packets = std::make_unique<PacketTable>();
  (*packets)[0].m_text = "01 03 00 00 00 01 84 0a";
  (*packets)[0].m_is_hex = 1;
  (*packets)[4].m_text = "开灯 light on";
  (*packets)[31].m_text = "ff";
  (*packets)[31].m_is_hex = 1;
  return packets;
}

}  // namespace iom
