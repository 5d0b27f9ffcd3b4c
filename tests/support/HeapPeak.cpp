// SPDX-License-Identifier: GPL-3.0-or-later
// Replaces the C allocator's entry points in the test binary that links this file: each
// call goes on to the C library's own allocator and is counted on the way. The C library
// calls these entry points itself, so its own allocations (iconv's, strdup's) count too.
#include "support/HeapPeak.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define IOM_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define IOM_SANITIZER_ALLOCATOR 1
#endif

#ifndef IOM_SANITIZER_ALLOCATOR

namespace {

std::atomic<std::size_t> g_live{0};  // bytes in blocks not yet freed
std::atomic<std::size_t> g_peak{0};  // the most of them since the last reset

void Counted(void* block) {
  if (block == nullptr) return;
  const std::size_t size = malloc_usable_size(block);
  const std::size_t live = g_live.fetch_add(size, std::memory_order_relaxed) + size;
  std::size_t peak = g_peak.load(std::memory_order_relaxed);
  while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}

void Released(void* block) {
  if (block != nullptr) g_live.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* __libc_malloc(std::size_t size);
void __libc_free(void* block);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);

void* malloc(std::size_t size) {
  void* block = __libc_malloc(size);
  Counted(block);
  return block;
}

void free(void* block) {
  Released(block);
  __libc_free(block);
}

void* calloc(std::size_t count, std::size_t size) {
  void* block = __libc_calloc(count, size);
  Counted(block);
  return block;
}

void* realloc(void* block, std::size_t size) {
  const std::size_t old_size = block != nullptr ? malloc_usable_size(block) : 0;
  void* moved = __libc_realloc(block, size);
  if (moved != nullptr || size == 0) {  // the old block is gone (realloc to 0 frees it)
    g_live.fetch_sub(old_size, std::memory_order_relaxed);
    Counted(moved);
  }
  return moved;
}

void* memalign(std::size_t alignment, std::size_t size) {
  void* block = __libc_memalign(alignment, size);
  Counted(block);
  return block;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *result = block;
  return 0;
}

void* valloc(std::size_t size) {
  void* block = __libc_valloc(size);
  Counted(block);
  return block;
}

void* pvalloc(std::size_t size) {
  void* block = __libc_pvalloc(size);
  Counted(block);
  return block;
}

}  // extern "C"

#endif  // IOM_SANITIZER_ALLOCATOR

namespace iom::test {

std::optional<std::size_t> PeakHeapGrowth(const std::function<void()>& work) {
#ifdef IOM_SANITIZER_ALLOCATOR
  work();
  return std::nullopt;
#else
  const std::size_t start = g_live.load(std::memory_order_relaxed);
  g_peak.store(start, std::memory_order_relaxed);
  work();
  return g_peak.load(std::memory_order_relaxed) - start;
#endif
}

}  // namespace iom::test
