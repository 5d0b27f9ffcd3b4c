// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// iomconf-cli scan: asks every address of a bus in turn for the module clock (a
// read-only question every module answers) and prints one row per module that
// answers: its address, its clock and the round trip. Answers from another address
// are ignored as any answer is. Exit 0 when a module answered, 3 when none did.
#include <chrono>

namespace iom::cli {

// How long each address is given to answer unless --timeout MS says otherwise. At
// 9600 baud (8N1) the 8-byte question takes 8.3 ms on the line and the 9-byte answer
// 9.4 ms; the rest of the 50 ms is room for the module's turn-around and a USB
// adapter's latency (16 ms on common adapters). A scan of all 255 addresses with no
// module on the bus takes 255 x 50 ms = 12.75 s.
constexpr std::chrono::milliseconds kScanAnswerTimeout{50};

}  // namespace iom::cli
