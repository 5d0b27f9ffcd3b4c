// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SHA-256 (FIPS 180-4), for naming exactly which program file went to a module.
// Fed in pieces of any size; Finish gives the digest as 64 lower-case hex digits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace iom {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, std::size_t n);
  void Update(std::string_view text) { Update(text.data(), text.size()); }
  // The digest of everything fed so far; the object is spent afterwards.
  std::string FinishHex();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> m_state;
  std::array<std::uint8_t, 64> m_buffer{};
  std::size_t m_buffered = 0;
  std::uint64_t m_length = 0;  // bytes fed
};

// The digest of `bytes`.
std::string Sha256Hex(std::string_view bytes);
// The digest of a file's bytes as they are on disk; nullopt when it cannot be read.
std::optional<std::string> Sha256OfFile(const std::string& path);

}  // namespace iom
