// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The most heap memory a piece of work holds at once. A test binary that uses this
// counts every block the process allocates (malloc and all that is built on it,
// operator new included), so transient buffers and anything the code under test does
// not account for itself are seen too.
#include <cstddef>
#include <functional>
#include <optional>

namespace iom::test {

// Runs `work` and returns the highest number of heap bytes held during it beyond those
// held when it began. nullopt in sanitizer builds, whose allocators are their own.
// Allocations by other threads meanwhile count too: run it while nothing else runs.
std::optional<std::size_t> PeakHeapGrowth(const std::function<void()>& work);

}  // namespace iom::test
