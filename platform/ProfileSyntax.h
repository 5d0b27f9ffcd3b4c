// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How one line of a private-profile file reads: where it ends, whether it is blank, a
// section header or a key, its name and value, how names compare, and how a value
// reads as an integer. ProfileFile keeps the file's bytes and finds its lines; every
// rule about what a line means lives here. All text is GBK.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace iom::profile {

bool IsBlank(char c);

// One line of a text: where it starts, its length without the line end, and the
// length of its line end (CR, LF or CR LF; 0 for a last line without one).
struct LineSpan {
  std::size_t begin = 0;
  std::size_t length = 0;
  std::size_t eol = 0;
  std::size_t End() const { return begin + length + eol; }
};

// The line that starts at `begin` (which must be the start of a line).
LineSpan LineAt(std::string_view text, std::size_t begin);

enum class LineKind : std::uint8_t { Blank, Section, Key };

// What a line (without its line end) is. A section header runs from '[' to the last
// ']' of its line, found on whole GBK characters; a non-blank line that is no header
// is a key line.
LineKind Classify(std::string_view line);

// The name of a section header line, blanks inside the brackets trimmed.
std::string_view SectionName(std::string_view header_line);

// The name of a key line: the text before its first '=' (the whole line when there is
// none), blanks trimmed.
std::string_view KeyName(std::string_view key_line);

// The same for the key line that starts at text[begin], read only up to its '='.
std::string_view KeyNameAt(std::string_view text, std::size_t begin);

// The value of a key line: the text after its first '=', blanks trimmed, quotes kept;
// "" when the line has no '='.
std::string_view KeyValue(std::string_view key_line);

// A value of two or more characters enclosed in one pair of equal quotes, without them.
std::string_view Unquoted(std::string_view value);

// The form a value is stored in: line breaks become blanks, and a value that would lose
// its outer blanks or quotes on reading is wrapped in double quotes.
std::string StoredValue(std::string gbk);

// An integer value as the Windows private-profile rules take it: of the value's first 29 characters,
// leading control characters and blanks are skipped, then an optional sign, then "0x",
// "0o" or "0b" (lower case only) for base 16, 8 or 2, else base 10, then digits up to
// the first character that is none of that base. The number wraps modulo 2^32 and a
// '-' negates it in 32 bits. Anything that is no number reads 0.
std::uint32_t ParseInt(std::string_view text);

// Names compare with the ASCII letters of one-byte characters lower-cased; the second
// byte of a double-byte character may be a letter (丄 is 81 41) and stays as it is.
std::string FoldGbk(std::string_view gbk);
// Whether `raw` folded equals `folded` (a name already folded).
bool FoldedEquals(std::string_view raw, std::string_view folded);
// Orders names by their folded bytes (<0, 0, >0); either side may be folded already.
int FoldedCompare(std::string_view a, std::string_view b);
// A hash of the folded name: equal for names that FoldedEquals calls equal.
std::uint32_t FoldedHash(std::string_view raw);

}  // namespace iom::profile
