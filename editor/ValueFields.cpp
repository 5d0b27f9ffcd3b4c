// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ValueFields.h"

#include <algorithm>

#include "model/Catalogue.h"
#include "platform/Gbk.h"
#include "platform/Prompter.h"
#include "tools/HexText.h"
#include "platform/Translate.h"

namespace iom {
namespace {

// Plain range tests keep the result independent of the locale and false for the non-ASCII bytes of
// UTF-8 text, whatever the sign of char.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// These kinds also read as Number in ActionParam3Field, so such an entry carries value 1 and value
// 2 side by side.
bool ActionHasValue2(int kind) {
  return kind == kActionWirelessKind || kind == kActionInfraredKind || kind == kActionModbusKind;
}

// A kind counts as present when the catalogue gives it a non-empty name for this edition; the
// lookup uses 0 as its last argument.
bool ConditionKindExists(Edition edition, int kind) {
  return !ConditionKindName(edition, kind, 0).name.empty();
}

ValueField ActionParam3Field(int kind) {
  switch (kind) {
    case 2: case 4: case 7: case 8: case 9: case 12: case 13:
      return ValueField::Number;
    case 10:
      return ValueField::Text;
    case 11:
      return ValueField::HexData;
    default:
      return ValueField::None;
  }
}

// The codes are independent of the action side's: 10 is a number here but text there, and 11 is a
// time here but hex data there.
ValueField ConditionParam3Field(int kind) {
  switch (kind) {
    case 3: case 5: case 9: case 10: case 19:
      return ValueField::Number;
    case 11:
      return ValueField::TimeOfDay;
    case 16:
      return ValueField::Text;
    case 17:
      return ValueField::HexData;
    default:
      return ValueField::None;
  }
}

// The length occupies one byte, so count must not exceed 255. Bytes of an earlier, longer run stay
// behind the new one, so readers have to stop at the stored length.
void StoreRun(Instruction& entry, const std::uint8_t* bytes, std::size_t count) {
  entry.m_body[kBodyRunLength] = static_cast<std::uint8_t>(count);
  std::copy(bytes, bytes + count, entry.m_body.begin() + kBodyRunData);
}

// Looks for anything but a blank, which means a digit only because the caller has already passed
// the text through CheckHexText.
bool HasHexDigit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c != ' '; });
}

bool StoreHexData(Instruction& entry, std::string_view text, Prompter& prompter) {
  if (!CheckHexText(text, prompter)) return false;
  std::uint8_t bytes[kMaxHexBytes];
  // Parsing goes into a local buffer first, so a refused text leaves the entry's length and data
  // as they were.
  const std::size_t count = ParseHexBytes(text, bytes);
  // Valid text that reads as no bytes at all is either blanks only (the user cleared
  // the data) or longer than the reader takes: then keep the data and say so.
  if (count == 0 && HasHexDigit(text)) {
    prompter.Message(Tr(kHexTooLongText), Tr(kHexTooLongCaption), MsgButtons::Ok, MsgIcon::Warning);
    return false;
  }
  // A text of blanks arrives here with count 0, which sets the length to 0 and so empties the run.
  StoreRun(entry, bytes, count);
  return true;
}

bool StoreTimeOfDay(Instruction& entry, std::string_view text) {
  const auto time = ReadTypedTime(text);
  if (!time) return false;
  entry.m_body[kBodyHour] = (*time)[0];
  entry.m_body[kBodyMinute] = (*time)[1];
  entry.m_body[kBodySecond] = (*time)[2];
  return true;
}

// The byte run as text, ending early at a zero byte.
std::string RunText(const Instruction& entry) {
  const auto* first = entry.m_body.data() + kBodyRunData;
  // The search ends at the run length, so leftovers of a longer run are not shown: length 5 with
  // the bytes 41 42 00 43 44 gives "AB".
  const auto* last = std::find(first, first + entry.RunLength(), std::uint8_t{0});
  return GbkToUtf8(std::string_view(reinterpret_cast<const char*>(first), static_cast<std::size_t>(last - first)));
}

}  // namespace

// The edition matters for conditions only; an action's kind is judged by its code alone.
ValueField Param3Field(const Instruction& entry, Edition edition) {
  const int kind = entry.m_body[kBodyKind];
  if (entry.m_is_action) return ActionParam3Field(kind);
  return ConditionKindExists(edition, kind) ? ConditionParam3Field(kind) : ValueField::None;
}

bool HasParam4(const Instruction& entry, Edition edition) {
  const int kind = entry.m_body[kBodyKind];
  if (entry.m_is_action) return ActionHasValue2(kind);
  return ConditionKindExists(edition, kind) && (kind == kConditionWirelessKind || kind == kConditionInfraredKind);
}

std::uint32_t ReadTypedNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsWhite(text[i])) ++i;
  bool negative = false;
  // The index steps past either sign, but only a minus sets the flag.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Unsigned arithmetic wraps, which keeps exactly the low 32 bits of any length.
  std::uint32_t value = 0;
  // For example, "4294967297" wraps to 1, and "12ab" stops at the letter and gives 12.
  for (; i < text.size() && IsDigit(text[i]); ++i) value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  return negative ? 0u - value : value;
}

std::optional<std::array<std::uint8_t, 3>> ReadTypedTime(std::string_view text) {
  std::array<std::uint8_t, 6> digits{};
  std::size_t count = 0;
  for (char c : text) {
    if (!IsDigit(c)) continue;
    // A seventh digit rejects the whole text instead of being dropped.
    if (count == digits.size()) return std::nullopt;
    digits[count++] = static_cast<std::uint8_t>(c - '0');
  }
  // "1:30:45" has five digits and is refused, while "01:30:45" gives 1, 30 and 45.
  if (count != digits.size()) return std::nullopt;
  return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(digits[0] * 10 + digits[1]),
                                     static_cast<std::uint8_t>(digits[2] * 10 + digits[3]),
                                     static_cast<std::uint8_t>(digits[4] * 10 + digits[5])};
}

// The entry's current side and kind decide how the text is read, so both must be set before this
// call.
bool StoreParam3(Instruction& entry, std::string_view text, Edition edition, Prompter& prompter) {
  switch (Param3Field(entry, edition)) {
    case ValueField::Number:
      // Reading a number cannot fail: an empty text stores 0 and still counts as written.
      entry.SetValue1(ReadTypedNumber(text));
      return true;
    case ValueField::Text: {
      // Cut at a character boundary: a Chinese character is never split in half.
      const std::string gbk = Utf8ToGbkLimited(text, kMaxTypedTextBytes);
      StoreRun(entry, reinterpret_cast<const std::uint8_t*>(gbk.data()), gbk.size());
      return true;
    }
    case ValueField::HexData:
      return StoreHexData(entry, text, prompter);
    case ValueField::TimeOfDay:
      return StoreTimeOfDay(entry, text);
    case ValueField::None:
      return false;
  }
  return false;
}

bool StoreParam4(Instruction& entry, std::string_view text, Edition edition) {
  if (!HasParam4(entry, edition)) return false;
  entry.SetValue2(ReadTypedNumber(text));
  return true;
}

std::string ActionParam3Text(const Instruction& entry) {
  switch (ActionParam3Field(entry.m_body[kBodyKind])) {
    case ValueField::Number:
      return std::to_string(entry.Value1());
    case ValueField::Text:
      return RunText(entry);
    case ValueField::HexData:
      // Unlike the text case, the full run length is passed on, so a zero byte does not end the
      // data.
      return FormatHexBytes(entry.m_body.data() + kBodyRunData, entry.RunLength());
    default:
      return "";
  }
}

std::string ActionParam4Text(const Instruction& entry) {
  return ActionHasValue2(entry.m_body[kBodyKind]) ? std::to_string(entry.Value2()) : "";
}

}  // namespace iom
