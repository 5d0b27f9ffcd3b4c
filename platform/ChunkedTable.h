// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace iom {

// A table that grows in chunks: growing never copies it, and it never holds more than
// one chunk of spare room (a vector doubling its room could hold twice what it needs).
template <typename T>
class ChunkedTable {
 public:
  std::uint32_t size() const { return m_size; }
  T& operator[](std::uint32_t i) { return m_chunks[i >> kChunkBits][i & kChunkMask]; }
  const T& operator[](std::uint32_t i) const { return m_chunks[i >> kChunkBits][i & kChunkMask]; }
  void reserve(std::size_t n) { m_chunks.reserve((n >> kChunkBits) + 1); }
  void push_back(const T& item) {
    if ((m_size & kChunkMask) == 0) m_chunks.emplace_back();
    m_chunks.back().push_back(item);
    ++m_size;
  }
  std::size_t MemoryUse() const {
    std::size_t bytes = m_chunks.capacity() * sizeof(std::vector<T>);
    for (const std::vector<T>& chunk : m_chunks) bytes += chunk.capacity() * sizeof(T);
    return bytes;
  }

 private:
  static constexpr std::uint32_t kChunkBits = 14;
  static constexpr std::uint32_t kChunkMask = (1u << kChunkBits) - 1;
  std::vector<std::vector<T>> m_chunks;
  std::uint32_t m_size = 0;
};

}  // namespace iom
