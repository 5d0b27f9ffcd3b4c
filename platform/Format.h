// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text from a printf pattern, of any length. The compiler checks the arguments against
// a pattern written at the call (-Wformat); a pattern taken from a table (a catalogue's
// "参数：%u") is checked by the tests of that table.
#include <string>

namespace iom {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace iom
