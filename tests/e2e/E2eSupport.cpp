// SPDX-License-Identifier: GPL-3.0-or-later
#include "E2eSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/ProjectFile.h"
#include "support/IomsimProcess.h"

namespace iom::test {

namespace {
// A received frame in the simulator's log: "HH:MM:SS.mmm 接收 HEX", its meaning on the
// next line ("噪声" for skipped bytes).
constexpr const char* kReceivedMark = " 接收 ";
constexpr const char* kNoiseMark = "噪声";
constexpr const char* kModuleTimeLead = "模块的当前时间为：";
}  // namespace

Project DemoProject() { return LoadProject(std::string(IOM_SOURCE_DIR) + "/examples/demo.qvl"); }

Instruction LongTextEntry() {
  // The first byte counts the whole image, itself included: 6 leading bytes + 30 of text = 36. The
  // last leading byte is the text's own length, 30.
  const std::string text = "THE QUICK BROWN FOX JUMPS OVER";  // 30 bytes
  // Action "send a string" (kind 10) on port 1, then the run: length, bytes.
  Bytes image{static_cast<std::uint8_t>(text.size() + 6), 0x80, 10, 1, 5, static_cast<std::uint8_t>(text.size())};
  image.insert(image.end(), text.begin(), text.end());
  Instruction entry = FromImage(image);
  entry.m_remark = "长文本";
  return entry;
}

// Sets the bytes in ascending order from index 0. The index is passed as 8 bits, so an image may
// have at most 256 bytes.
Instruction FromImage(const Bytes& image) {
  Instruction entry;
  for (std::size_t j = 0; j < image.size(); ++j)
    entry.SetImageByte(static_cast<std::uint8_t>(j), image[j]);
  return entry;
}

// ADD_FAILURE marks the test as failed but lets it run on; the fatal ASSERT_ macros cannot be used
// in a function that returns a value.
Project LoadProject(const std::string& path) {
  Project project;
  const ProjectReadResult read =
      ReadProject(path, PlaceMode::Replace, -1, project.program, *project.packets, Edition::Full);
  if (!read.ok) ADD_FAILURE() << "cannot read " << path << ": " << read.error;
  return project;
}

void SaveProject(const std::string& path, const Project& project) {
  std::string error;
  if (!WriteProject(path, project.program, *project.packets, Edition::Full, nullptr, &error))
    ADD_FAILURE() << "cannot write " << path << ": " << error;
}

// Length and bytes are both asked for with Edition::Full, the edition LoadProject and SaveProject
// use too, so images from either side of a round trip can be compared.
Bytes Image(const Instruction& entry) {
  Bytes image(entry.ImageLength(Edition::Full));
  for (std::size_t j = 0; j < image.size(); ++j) image[j] = entry.ImageByte(static_cast<std::uint8_t>(j), Edition::Full);
  return image;
}

// Keeps program order, so comparing two results with == also checks the number and order of the
// entries.
std::vector<Bytes> Images(const InstructionList& program) {
  std::vector<Bytes> images;
  for (std::size_t i = 0; i < program.Count(); ++i) images.push_back(Image(program.At(i)));
  return images;
}

std::vector<nlohmann::ordered_json> JsonLines(const std::string& text) {
  std::vector<nlohmann::ordered_json> objects;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    // With exceptions turned off, the parser returns a discarded value for bad text instead of
    // throwing.
    objects.push_back(nlohmann::ordered_json::parse(line, nullptr, false));
    if (objects.back().is_discarded()) {
      ADD_FAILURE() << "no JSON: " << line;
      // The null keeps the bad line's place, so the size still equals the number of non-empty
      // lines.
      objects.back() = nullptr;
    }
  }
  return objects;
}

nlohmann::ordered_json ReportOf(const std::vector<nlohmann::ordered_json>& report, const std::string& target) {
  const nlohmann::ordered_json::json_pointer name("/target/name");
  // is_object passes over the nulls JsonLines leaves for bad lines, and contains must come before
  // the lookup, as [] on a const value does not check that the path exists. The first match wins.
  for (const auto& line : report)
    if (line.is_object() && line.contains(name) && line[name] == target) return line;
  return nullptr;
}

// Moves a window of two lines through the log, because whether a received line counts depends on
// the line after it. Each line is first looked at as `meaning` and then becomes `line`.
std::vector<Bytes> ReceivedFrames(const std::string& log) {
  std::vector<Bytes> frames;
  std::istringstream lines(log);
  std::string line, meaning;
  std::getline(lines, line);
  while (lines) {
    const bool more = static_cast<bool>(std::getline(lines, meaning));
    const std::size_t mark = line.find(kReceivedMark);
    if (mark != std::string::npos && meaning.find(kNoiseMark) == std::string::npos) {
      std::istringstream hex(line.substr(mark + std::string(kReceivedMark).size()));
      Bytes frame;
      // Reads hex numbers until the first token that is not one: "01 A0" gives the bytes 0x01 and
      // 0xA0.
      for (unsigned value; hex >> std::hex >> value;) frame.push_back(static_cast<std::uint8_t>(value));
      frames.push_back(std::move(frame));
    }
    // Checked after the frame is stored, so a received line that ends the log, with no meaning
    // after it yet, still counts.
    if (!more) break;
    line = meaning;
  }
  return frames;
}

bool WaitForLog(const IomsimProcess& sim, const std::string& text, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // Searches the whole log each time, so text logged before the call counts at once, even with a
  // timeout of zero.
  while (sim.Stderr().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

long long ShownModuleTime(const std::string& output) {
  const std::size_t at = output.find(kModuleTimeLead);
  if (at == std::string::npos) return -1;
  std::tm tm{};
  // All six numbers must be read; a message cut short gives -1, as a missing one does.
  if (std::sscanf(output.c_str() + at + std::string(kModuleTimeLead).size(), "%d年%d月%d日%d时%d分%d秒",
                  &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6)
    return -1;
  // tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. timegm applies
  // no local zone or daylight saving, so two results differ by the plain seconds between the times
  // shown.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<long long>(timegm(&tm));
}

}  // namespace iom::test
