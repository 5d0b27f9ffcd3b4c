// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Debug traces of the link layer. Silent unless the environment variable
// IOMCONF_DEBUG is set (to anything but "0"); then they go to standard error.
namespace iom {

bool DebugTraceEnabled();
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace iom
