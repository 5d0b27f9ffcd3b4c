// SPDX-License-Identifier: GPL-3.0-or-later
// Reads arbitrary bytes as the project's JSON form. The reader takes a text exactly when
// the JSON library takes it as JSON (what it then makes of the members is its own; a
// zero byte, where the library stops reading, it holds to be no JSON), and
// a text it reads is read the same way twice, also when it is then written as JSON and
// read again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/ProjectJson.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace iom;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  InstructionList program;
  auto packets = std::make_unique<PacketTable>();
  const ProjectJsonResult result = ReadProjectJson(text, Edition::Full, program, *packets);
  // The library ends its input at a zero byte outside a string, and takes what came
  // before; the reader holds a text with one to be no JSON, as it is.
  const bool not_json = result.error.rfind("$: not JSON", 0) == 0;
  Check(not_json == (text.find('\0') != std::string_view::npos || !nlohmann::json::accept(text)));
  if (!result.ok) return 0;
  // What was read goes out and comes back the same.
  const std::string again = ProjectJsonText(program, packets.get(), Edition::Full, nullptr);
  InstructionList back;
  auto back_packets = std::make_unique<PacketTable>();
  const ProjectJsonResult reread = ReadProjectJson(again, Edition::Full, back, *back_packets);
  Check(reread.ok);
  Check(back == program);
  Check(ProjectJsonText(back, back_packets.get(), Edition::Full, nullptr) == again);
  return 0;
}
