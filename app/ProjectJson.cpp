// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ProjectJson.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "model/Catalogue.h"
#include "model/Listing.h"
#include "platform/Gbk.h"
#include "platform/Utf8.h"
#include "tools/HexText.h"

namespace iom {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kCondition = "condition";
constexpr const char* kAction = "action";
// A hex packet's flag is written when it is neither of the two values the editor sets.
constexpr std::int32_t kHexFlag = 1;
// How often the progress is told, in entries.
constexpr std::size_t kProgressRows = 256;

std::string Hex(const std::string& bytes) {
  return FormatHexBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string ImageBytes(const Instruction& entry, Edition edition) {
  std::string image;
  const std::uint8_t length = entry.ImageLength(edition);
  for (std::uint8_t j = 0; j < length; ++j) image.push_back(static_cast<char>(entry.ImageByte(j, edition)));
  return image;
}

// Body bytes the image holds (the image less its length and flag bytes).
int BodyBytes(const Instruction& entry, Edition edition) { return entry.ImageLength(edition) - 2; }

// The JSON text written straight to a string, indented by two as nlohmann::json's
// dump(2) does it, so that a program of any size is written without a tree of values.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : m_out(out) {}

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  // A member's name; its value follows.
  void Key(std::string_view name) {
    Next();
    Quoted(name);
    m_out += ": ";
    m_after_key = true;
  }
  void String(std::string_view text) {
    Next();
    Quoted(text);
  }
  void Number(std::uint64_t value) {
    Next();
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    m_out.append(buf, end);
  }
  void Signed(std::int64_t value) {
    Next();
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    m_out.append(buf, end);
  }
  void Bool(bool value) {
    Next();
    m_out += value ? "true" : "false";
  }

 private:
  void Open(char bracket) {
    Next();
    m_out += bracket;
    m_counts.push_back(0);
  }
  void Close(char bracket) {
    const bool empty = m_counts.back() == 0;
    m_counts.pop_back();
    if (!empty) Indent();
    m_out += bracket;
  }
  // Before a value or a member: the comma and the line break that separate it.
  void Next() {
    if (m_after_key) {
      m_after_key = false;
      return;
    }
    if (m_counts.empty()) return;
    if (m_counts.back()++ > 0) m_out += ',';
    Indent();
  }
  void Indent() {
    m_out += '\n';
    m_out.append(2 * m_counts.size(), ' ');
  }
  // Text that is well-formed UTF-8 and needs no escape is copied; anything else goes
  // through the library, which escapes and replaces bytes that are no UTF-8.
  void Quoted(std::string_view text) {
    for (const char *p = text.data(), *end = p + text.size(); p != end;) {
      const auto c = static_cast<unsigned char>(*p);
      if (c < 0x80) {
        if (c < 0x20 || c == '"' || c == '\\') return Escaped(text);
        ++p;
        continue;
      }
      const Utf8Char ch = DecodeUtf8(std::string_view(p, static_cast<std::size_t>(end - p)), 0);
      if (ch.code == kNotUtf8) return Escaped(text);
      p += ch.length;
    }
    m_out += '"';
    m_out += text;
    m_out += '"';
  }
  void Escaped(std::string_view text) {
    m_out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
  }

  std::string& m_out;
  std::vector<std::size_t> m_counts;  // the members or elements of each open container
  bool m_after_key = false;
};

void WriteEntry(JsonWriter& w, const Instruction& e, const Instruction* prev, Edition edition, unsigned& rule) {
  w.BeginObject();
  if (StartsRule(e, prev)) ++rule;
  w.Key("rule");
  w.Number(rule);
  w.Key(e.m_is_action ? kAction : kCondition);
  w.BeginObject();
  w.Key("kind");
  w.Number(e.m_body[kBodyKind]);
  w.Key("kind_name");
  w.String(e.KindName(edition));
  w.Key("param1");
  w.Number(e.m_body[kBodyParam1]);
  if (const std::string name = e.Param1Name(edition); !name.empty()) {
    w.Key("param1_name");
    w.String(name);
  }
  w.Key("param2");
  w.Number(e.m_body[kBodyParam2]);
  if (const std::string name = e.Param2Name(edition); !name.empty()) {
    w.Key("param2_name");
    w.String(name);
  }
  const int body = BodyBytes(e, edition);
  if (e.IsByteRunKind()) {
    w.Key("data");
    w.String(FormatHexBytes(&e.m_body[kBodyRunData], e.RunLength()));
  } else {
    if (body >= kBodyValue + 4) {
      w.Key("value1");
      w.Number(e.Value1());
    }
    if (body >= kBodyValue2 + 4) {
      w.Key("value2");
      w.Number(e.Value2());
    }
    if (body > kBodyValue && body < kBodyValue + 4) {
      // A value area of one byte: the switch state of an online device.
      w.Key("state");
      w.Number(e.m_body[kBodyValue]);
      if (const std::string name = ConditionStateName(edition, e.m_body[kBodyKind], e.m_body[kBodyValue]);
          !e.m_is_action && !name.empty()) {
        w.Key("state_name");
        w.String(name);
      }
    }
  }
  w.EndObject();
  w.Key("head");
  w.Bool(e.m_head != 0);
  w.Key("or_previous");
  w.Bool(e.m_or_previous != 0);
  w.Key("text");
  w.String(ShownText(e.Text(edition)));
  w.Key("remark");
  w.String(ShownText(e.m_remark));
  if (HasRawBytes(e.m_remark)) {
    w.Key("remark_bytes");
    w.String(Hex(Utf8ToGbk(e.m_remark)));
  }
  w.Key("bytes");
  w.String(Hex(ImageBytes(e, edition)));
  w.EndObject();
}

// A packet the project file holds, with whatever the file holds of it.
void WritePacket(JsonWriter& w, std::size_t slot, const DataPacket& p) {
  w.BeginObject();
  w.Key("number");
  w.Number(slot + 1);
  w.Key("kind");
  w.String(p.m_is_hex ? "hex" : "string");
  if (p.m_is_hex != 0 && p.m_is_hex != kHexFlag) {
    w.Key("flag");
    w.Signed(p.m_is_hex);
  }
  w.Key("text");
  w.String(ShownText(p.m_text));
  if (HasRawBytes(p.m_text)) {
    w.Key("text_bytes");
    w.String(Hex(Utf8ToGbk(p.m_text)));
  }
  w.Key("bytes");
  w.String(Hex(p.SentBytes()));
  w.EndObject();
}

// Whether the text needs a member that a reader of the first version would pass over.
bool NeedsLaterVersion(const InstructionList& program, const PacketTable* packets) {
  for (std::size_t i = 0; i < program.Count(); ++i)
    if (HasRawBytes(program.At(i).m_remark)) return true;
  if (packets == nullptr) return false;
  for (std::size_t slot = 0; slot < packets->size(); ++slot) {
    const DataPacket& p = (*packets)[slot];
    if (p.IsEmpty()) continue;
    if (slot >= static_cast<std::size_t>(kModulePackets) || HasRawBytes(p.m_text) ||
        (p.m_is_hex != 0 && p.m_is_hex != kHexFlag))
      return true;
  }
  return false;
}

}  // namespace

std::string ProjectJsonText(const InstructionList& program, const PacketTable* packets, Edition edition,
                            const ExportDocument* doc, const ExportProgress& progress) {
  std::string out;
  out.reserve(64 + program.Count() * 480);
  JsonWriter w(out);
  w.BeginObject();
  w.Key("format");
  w.String(kProjectJsonFormat);
  w.Key("version");
  w.Number(NeedsLaterVersion(program, packets) ? kProjectJsonVersion : kProjectJsonFirstVersion);
  w.Key("edition");
  w.String(edition == Edition::Full ? "full" : "serial");
  if (doc != nullptr) {
    w.Key("exported");
    w.BeginObject();
    for (const ExportHeadLine& line : doc->head) {
      w.Key(line.label);
      w.String(line.value);
    }
    w.EndObject();
  }
  w.Key("entries");
  w.BeginArray();
  unsigned rule = 0;
  for (std::size_t i = 0; i < program.Count(); ++i) {
    if (i % kProgressRows == 0 && progress && !progress(i, program.Count())) return "";
    WriteEntry(w, program.At(i), i > 0 ? &program.At(i - 1) : nullptr, edition, rule);
  }
  w.EndArray();
  if (packets != nullptr) {
    w.Key("packets");
    w.BeginArray();
    for (std::size_t slot = 0; slot < packets->size(); ++slot)
      if (!(*packets)[slot].IsEmpty()) WritePacket(w, slot, (*packets)[slot]);
    w.EndArray();
  }
  w.EndObject();
  out += '\n';
  return out;
}

}  // namespace iom
