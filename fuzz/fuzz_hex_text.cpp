// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary text to the hex-text functions. None may write past the buffer it is
// given, and they must agree: the silent check and the one with boxes decide alike,
// the count is the parser's count, and a text that passes the check parses to bytes
// whose formatted text passes it too and parses back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Prompter.h"
#include "tools/HexText.h"

namespace {

class CountingPrompter : public iom::Prompter {
 public:
  iom::MsgAnswer Show(const iom::MessageSpec& box) override {
    ++shown;
    chars += box.text.size() + box.caption.size();
    return iom::MsgAnswer::Ok;
  }
  std::optional<std::string> AskOpenPath() override { return std::nullopt; }
  std::optional<std::string> AskSavePath() override { return std::nullopt; }
  int shown = 0;
  std::size_t chars = 0;
};

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The parser's result in a buffer of exactly the size it promises to stay within.
std::vector<std::uint8_t> Parse(std::string_view text) {
  std::vector<std::uint8_t> out(iom::kMaxHexBytes);
  out.resize(iom::ParseHexBytes(text, out.data()));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::uint8_t> bytes = Parse(text);
  if (size <= 2000) Check(iom::CountHexBytes(text) == bytes.size());

  const bool valid = iom::IsHexText(text);
  CountingPrompter prompter;
  Check(iom::CheckHexText(text, prompter) == valid);
  Check(prompter.shown == (valid || text.empty() ? 0 : 1));

  if (valid && !bytes.empty()) {
    const std::string formatted = iom::FormatHexBytes(bytes.data(), bytes.size());
    Check(iom::IsHexText(formatted));
    constexpr std::size_t kLongestParsed = 253;  // the formatted text takes three characters a byte
    if (formatted.size() <= kLongestParsed) Check(Parse(formatted) == bytes);
  }
  for (std::uint8_t b : bytes) Check(Parse(iom::ByteToHex(b)) == std::vector<std::uint8_t>{b});
  return 0;
}
