// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the end-to-end tests share: project files to write to the module and to read
// back, the frames iomsim --verbose logged, and waiting for a line in its log.
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "model/InstructionList.h"
#include "tools/DataPacket.h"

namespace iom::test {

class IomsimProcess;

using Bytes = std::vector<std::uint8_t>;

struct Project {
  InstructionList program;
  std::unique_ptr<PacketTable> packets = std::make_unique<PacketTable>();
};

// The example project of the source tree.
Project DemoProject();
// An action that sends a 30-byte text: its image (36 bytes) is longer than the 14
// bytes a module answers per record.
Instruction LongTextEntry();
// An entry built from its byte image.
Instruction FromImage(const Bytes& image);

// Reads a project file; ADD_FAILUREs and returns an empty project when it cannot.
Project LoadProject(const std::string& path);
// Writes a project file; ADD_FAILUREs when it cannot.
void SaveProject(const std::string& path, const Project& project);

Bytes Image(const Instruction& entry);
std::vector<Bytes> Images(const InstructionList& program);

// The frames iomsim --verbose logged as received ("<- HEX  meaning"), in order.
std::vector<Bytes> ReceivedFrames(const std::string& log);

// The objects of a report or of --json output (JSON Lines), one a line; a line that is
// no JSON ADD_FAILUREs and is null.
std::vector<nlohmann::ordered_json> JsonLines(const std::string& text);
// The report object of the target with this name; null when there is none.
nlohmann::ordered_json ReportOf(const std::vector<nlohmann::ordered_json>& report, const std::string& target);

// Waits until the simulator's log holds `text`; false after `timeout`.
bool WaitForLog(const IomsimProcess& sim, const std::string& text, std::chrono::milliseconds timeout);

// The calendar fields of a "模块的当前时间为：Y年M月D日h时m分s秒，星期x" message in
// `output`, as seconds since 1970 without a zone; -1 when there is none.
long long ShownModuleTime(const std::string& output);

}  // namespace iom::test
