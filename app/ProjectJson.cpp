// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ProjectJson.h"

#include <charconv>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "model/Bytes.h"
#include "model/Catalogue.h"
#include "model/Listing.h"
#include "tools/HexText.h"

namespace iom {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kCondition = "condition";
constexpr const char* kAction = "action";
// How often the progress is told, in entries.
constexpr std::size_t kProgressRows = 256;

// A fault at a JSON path, thrown inside this file only and turned into the result.
struct Fault {
  std::string path;
  std::string why;
};

std::string Hex(const std::string& bytes) {
  return FormatHexBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string ImageBytes(const Instruction& entry, Edition edition) {
  std::string image;
  const std::uint8_t length = entry.ImageLength(edition);
  for (std::uint8_t j = 0; j < length; ++j) image.push_back(static_cast<char>(entry.ImageByte(j, edition)));
  return image;
}

// The option list of a parameter: empty when the kind has none.
std::vector<std::string> Options(const Instruction& entry, Edition edition, int which) {
  const int kind = entry.m_body[kBodyKind];
  if (entry.m_is_action) {
    return BuildOptionList([&](int code) { return which == 1 ? ActionParam1Name(kind, code) : ActionParam2Name(kind, code); });
  }
  return BuildOptionList([&](int code) {
    return which == 1 ? ConditionParam1Name(edition, kind, code) : ConditionParam2Name(edition, kind, code);
  });
}

// Body bytes the image holds (the image less its length and flag bytes).
int BodyBytes(const Instruction& entry, Edition edition) { return entry.ImageLength(edition) - 2; }

// The length of the well-formed UTF-8 character of two to four bytes at `p` (not past
// `end`), or 0: no overlong form, no surrogate, nothing past U+10FFFF.
std::size_t Utf8Length(const char* p, const char* end) {
  const auto at = [&](std::ptrdiff_t i) { return i < end - p ? static_cast<unsigned char>(p[i]) : 0; };
  const auto tail = [](unsigned char b) { return b >= 0x80 && b <= 0xBF; };
  const unsigned char c = at(0), d = at(1);
  if (c >= 0xC2 && c <= 0xDF) return tail(d) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const bool second = c == 0xE0 ? (d >= 0xA0 && d <= 0xBF) : c == 0xED ? (d >= 0x80 && d <= 0x9F) : tail(d);
    return second && tail(at(2)) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const bool second = c == 0xF0 ? (d >= 0x90 && d <= 0xBF) : c == 0xF4 ? (d >= 0x80 && d <= 0x8F) : tail(d);
    return second && tail(at(2)) && tail(at(3)) ? 4 : 0;
  }
  return 0;
}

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
      const std::size_t length = Utf8Length(p, end);
      if (length == 0) return Escaped(text);
      p += length;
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
  }
  w.EndObject();
  w.Key("head");
  w.Bool(e.m_head != 0);
  w.Key("or_previous");
  w.Bool(e.m_or_previous != 0);
  w.Key("text");
  w.String(e.Text(edition));
  w.Key("remark");
  w.String(e.m_remark);
  w.Key("bytes");
  w.String(Hex(ImageBytes(e, edition)));
  w.EndObject();
}

// ---- reading ----

const Json* Member(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Decodes hex bytes ("0a ff": one or two digits a byte, spaces between) into `out`, which
// has room for `room` bytes. Returns how many bytes the text holds (those beyond the room
// are counted, not stored), or nullopt when it is not hex bytes.
std::optional<std::size_t> DecodeHex(std::string_view text, std::uint8_t* out, std::size_t room) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    int v = 0, digits = 0;
    for (; i < text.size() && text[i] != ' '; ++i, ++digits) {
      const int d = HexDigitValue(text[i]);
      if (d < 0 || digits == 2) return std::nullopt;
      v = v * 16 + d;
    }
    if (count < room) out[count] = static_cast<std::uint8_t>(v);
    ++count;
  }
  return count;
}

// Hex bytes of at most `max` (up to 255) into `out`; a fault at `path` otherwise.
template <class Path>
std::size_t HexInto(std::string_view text, std::uint8_t* out, std::size_t max, const Path& path) {
  const std::optional<std::size_t> count = DecodeHex(text, out, max);
  if (!count) throw Fault{path(), "not hex bytes (\"0a ff\")"};
  if (*count > max) throw Fault{path(), std::to_string(*count) + " bytes, at most " + std::to_string(max)};
  return *count;
}

std::uint64_t Unsigned(const Json& value, const std::string& path, std::uint64_t max) {
  if (!value.is_number_integer() || (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0))
    throw Fault{path, "not a whole number from 0 to " + std::to_string(max)};
  const std::uint64_t v = value.get<std::uint64_t>();
  if (v > max) throw Fault{path, std::to_string(v) + " is out of range (0 to " + std::to_string(max) + ")"};
  return v;
}

std::string String(const Json* value, const std::string& path) {
  if (value == nullptr) return "";
  if (!value->is_string()) throw Fault{path, "not a string"};
  return value->get<std::string>();
}

std::string HexBytes(const Json& value, const std::string& path, std::size_t max) {
  if (!value.is_string()) throw Fault{path, "not a string of hex bytes"};
  const std::string& text = value.get_ref<const std::string&>();
  std::string bytes(std::min(text.size(), max), '\0');
  bytes.resize(HexInto(text, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), [&] { return path; }));
  return bytes;
}

// ---- an element of "entries", read without a tree of values ----

// One value of an entry as its reader needs it: the type, and the number, truth or text.
struct Value {
  enum class Type : std::uint8_t { Absent, Null, Bool, Negative, Unsigned, Float, String, Object, Array };
  Type type = Type::Absent;
  bool truth = false;
  std::int64_t negative = 0;  // Negative: what the text gave ("-0" is 0)
  std::uint64_t number = 0;   // Unsigned
  std::string text;           // String

  bool Present() const { return type != Type::Absent; }
};

// The members of a "condition" or "action" object that the reader uses.
struct SideFields {
  Value kind, param1, param2, data, value1, value2;
  void Reset() {
    for (Value* v : {&kind, &param1, &param2, &data, &value1, &value2}) v->type = Value::Type::Absent;
  }
};

// The members of an entry that the reader uses; all others are passed over.
struct EntryFields {
  Value self;  // the element itself: Object, or what else it is
  Value bytes, remark, head, or_previous, condition, action;
  SideFields condition_fields, action_fields;
  void Reset() {
    for (Value* v : {&self, &bytes, &remark, &head, &or_previous, &condition, &action}) v->type = Value::Type::Absent;
    condition_fields.Reset();
    action_fields.Reset();
  }
};

// Builds EntryFields from the parser's events for one element. A member given twice
// keeps its last value, as a tree of values would.
class EntryReader {
 public:
  void Start() {
    m_fields.Reset();
    m_target = &m_fields.self;
    m_side = nullptr;
    m_depth = 0;
    m_skip = 0;
    m_done = false;
  }
  bool Done() const { return m_done; }
  EntryFields& Fields() { return m_fields; }

  void Null() {
    if (Value* v = Scalar()) v->type = Value::Type::Null;
  }
  void Bool(bool b) {
    if (Value* v = Scalar()) v->type = Value::Type::Bool, v->truth = b;
  }
  void Negative(std::int64_t n) {
    if (Value* v = Scalar()) v->type = Value::Type::Negative, v->negative = n;
  }
  void Unsigned(std::uint64_t n) {
    if (Value* v = Scalar()) v->type = Value::Type::Unsigned, v->number = n;
  }
  void Float() {
    if (Value* v = Scalar()) v->type = Value::Type::Float;
  }
  // Takes the parser's text by swapping buffers: neither is copied.
  void String(std::string& text) {
    if (Value* v = Scalar()) v->type = Value::Type::String, v->text.swap(text);
  }
  void Key(std::string_view key) {
    if (m_skip > 0) return;
    m_target = m_depth == 1 ? EntryMember(key) : SideMember(key);
  }
  void StartObject() {
    if (m_skip > 0) return void(++m_skip);
    Value* v = Take(Value::Type::Object);
    if (m_depth == 0) {
      m_depth = 1;
    } else if (m_depth == 1 && (v == &m_fields.condition || v == &m_fields.action)) {
      m_side = v == &m_fields.condition ? &m_fields.condition_fields : &m_fields.action_fields;
      m_side->Reset();  // a later member of the same name replaces the whole object
      m_depth = 2;
    } else {
      m_skip = 1;
    }
  }
  void StartArray() {
    if (m_skip > 0) return void(++m_skip);
    Take(Value::Type::Array);
    m_skip = 1;
  }
  void End() {
    if (m_skip > 0) {
      if (--m_skip == 0 && m_depth == 0) m_done = true;
      return;
    }
    if (--m_depth == 0) m_done = true;
  }

 private:
  // The value a container or scalar event fills, if any; the key is used up.
  Value* Take(Value::Type type) {
    Value* v = m_target;
    m_target = nullptr;
    if (v != nullptr) v->type = type;
    return v;
  }
  Value* Scalar() {
    if (m_skip > 0) return nullptr;
    Value* v = m_target;
    m_target = nullptr;
    if (m_depth == 0) m_done = true;
    return v;
  }
  Value* EntryMember(std::string_view key) {
    if (key == "bytes") return &m_fields.bytes;
    if (key == "remark") return &m_fields.remark;
    if (key == "head") return &m_fields.head;
    if (key == "or_previous") return &m_fields.or_previous;
    if (key == kCondition) return &m_fields.condition;
    if (key == kAction) return &m_fields.action;
    return nullptr;
  }
  Value* SideMember(std::string_view key) {
    if (key == "kind") return &m_side->kind;
    if (key == "param1") return &m_side->param1;
    if (key == "param2") return &m_side->param2;
    if (key == "data") return &m_side->data;
    if (key == "value1") return &m_side->value1;
    if (key == "value2") return &m_side->value2;
    return nullptr;
  }

  EntryFields m_fields;
  Value* m_target = nullptr;    // what the next value fills; null: passed over
  SideFields* m_side = nullptr;  // the open "condition" or "action"
  int m_depth = 0;               // 1 in the entry's object, 2 in its condition or action
  std::size_t m_skip = 0;        // containers open inside a value passed over
  bool m_done = false;
};

// A JSON path inside entry `index`, made into text only for a fault or a warning.
struct EntryPath {
  std::size_t index;
  const char* side = nullptr;
  const char* key = nullptr;
  EntryPath With(const char* member) const { return side ? EntryPath{index, side, member} : EntryPath{index, member}; }
  std::string operator()() const {
    std::string path = "entries[" + std::to_string(index) + "]";
    for (const char* part : {side, key}) {
      if (part != nullptr) (path += '.') += part;
    }
    return path;
  }
};

std::uint64_t Unsigned(const Value& value, const EntryPath& path, std::uint64_t max) {
  std::uint64_t v = value.number;
  if (value.type == Value::Type::Negative && value.negative >= 0) v = static_cast<std::uint64_t>(value.negative);
  else if (value.type != Value::Type::Unsigned) throw Fault{path(), "not a whole number from 0 to " + std::to_string(max)};
  if (v > max) throw Fault{path(), std::to_string(v) + " is out of range (0 to " + std::to_string(max) + ")"};
  return v;
}

bool Bool(const Value& value, const EntryPath& path) {
  if (!value.Present()) return false;
  if (value.type != Value::Type::Bool) throw Fault{path(), "not true or false"};
  return value.truth;
}

std::string String(Value& value, const EntryPath& path) {
  if (!value.Present()) return "";
  if (value.type != Value::Type::String) throw Fault{path(), "not a string"};
  return std::move(value.text);
}

std::size_t HexBytes(const Value& value, const EntryPath& path, std::uint8_t* out, std::size_t max) {
  if (value.type != Value::Type::String) throw Fault{path(), "not a string of hex bytes"};
  return HexInto(value.text, out, max, path);
}

// The entry its image bytes give, or a fault when they are no valid entry.
Instruction FromImage(const std::uint8_t* image, std::size_t size, Edition edition, const EntryPath& path) {
  Instruction entry;
  if (size < 3 || image[0] != size) throw Fault{path(), "no valid entry: the first byte must be the entry's length"};
  for (std::size_t j = 1; j < size; ++j) entry.SetImageByte(static_cast<std::uint8_t>(j), image[j]);
  if (entry.ImageLength(edition) != size)
    throw Fault{path(), "no valid entry of this edition: its kind or length does not fit"};
  return entry;
}

// The entry its named fields give, checked as the editor's lists check them.
Instruction FromFields(const EntryFields& item, const EntryPath& at, Edition edition, bool check_codes) {
  const bool condition = item.condition.Present();
  if (condition == item.action.Present()) throw Fault{at(), "needs one of \"condition\" or \"action\""};
  const SideFields& f = condition ? item.condition_fields : item.action_fields;
  const EntryPath path{at.index, condition ? kCondition : kAction};
  if ((condition ? item.condition : item.action).type != Value::Type::Object) throw Fault{path(), "not an object"};
  Instruction e;
  e.m_is_action = !condition;
  e.m_head = Bool(item.head, at.With("head"));
  e.m_or_previous = Bool(item.or_previous, at.With("or_previous"));
  if (!f.kind.Present()) throw Fault{path.With("kind")(), "missing"};
  e.m_body[kBodyKind] = static_cast<std::uint8_t>(Unsigned(f.kind, path.With("kind"), 255));
  if (f.data.Present()) {
    std::uint8_t bytes[kMaxRunLength];
    const std::size_t count = HexBytes(f.data, path.With("data"), bytes, kMaxRunLength);
    e.m_body[kBodyRunLength] = static_cast<std::uint8_t>(count);
    std::copy(bytes, bytes + count, e.m_body.begin() + kBodyRunData);
  }
  if (e.ImageLength(edition) == 0) throw Fault{path.With("kind")(), "unknown kind " + std::to_string(e.m_body[kBodyKind])};
  const int body = BodyBytes(e, edition);
  for (int which : {1, 2}) {
    const char* key = which == 1 ? "param1" : "param2";
    const Value& code = which == 1 ? f.param1 : f.param2;
    if (!code.Present()) continue;
    const auto v = static_cast<std::uint8_t>(Unsigned(code, path.With(key), 255));
    e.m_body[which == 1 ? kBodyParam1 : kBodyParam2] = v;
    if (!check_codes) continue;
    const std::size_t options = Options(e, edition, which).size();
    // 0 is "none chosen", as an entry whose list was never touched holds it.
    if (options > 0 && v > options)
      throw Fault{path.With(key)(), std::to_string(v) + " is out of range (0 to " + std::to_string(options) + ")"};
  }
  if (!e.IsByteRunKind()) {
    if (f.value1.Present()) WriteU32BE(&e.m_body[kBodyValue], static_cast<std::uint32_t>(Unsigned(f.value1, path.With("value1"), 0xFFFFFFFF)));
    if (f.value2.Present()) WriteU32BE(&e.m_body[kBodyValue2], static_cast<std::uint32_t>(Unsigned(f.value2, path.With("value2"), 0xFFFFFFFF)));
    // The image holds the body up to its length; what lies beyond it is never stored.
    std::fill(e.m_body.begin() + std::max(body, 0), e.m_body.end(), 0);
  }
  return e;
}

Instruction ReadEntry(EntryFields& item, std::size_t index, Edition edition, std::vector<std::string>& warnings) {
  const EntryPath at{index};
  if (item.self.type != Value::Type::Object) throw Fault{at(), "not an object"};
  Instruction entry;
  if (item.bytes.Present()) {
    std::uint8_t image[255];
    const std::size_t size = HexBytes(item.bytes, at.With("bytes"), image, sizeof image);
    // No bytes at all: an entry without a kind, which a project file stores as its
    // remark only and reads back cleared.
    if (size == 0) {
      entry.m_remark = String(item.remark, at.With("remark"));
      return entry;
    }
    entry = FromImage(image, size, edition, at.With("bytes"));
    // The named fields are checked for their form; where they say something else the
    // bytes stand, and the caller is told.
    if (item.condition.Present() || item.action.Present()) {
      Instruction named = FromFields(item, at, edition, false);
      if (!(named == entry)) warnings.push_back(at() + ": the named fields differ from \"bytes\"; the bytes are used");
    }
  } else {
    entry = FromFields(item, at, edition, true);
  }
  entry.m_remark = String(item.remark, at.With("remark"));
  return entry;
}

void ReadPacket(const Json& item, const std::string& at, PacketTable& packets, std::vector<bool>& seen) {
  if (!item.is_object()) throw Fault{at, "not an object"};
  const Json* number = Member(item, "number");
  if (number == nullptr) throw Fault{at + ".number", "missing"};
  if (!number->is_number_integer() || number->get<std::int64_t>() < 1 || number->get<std::int64_t>() > kModulePackets)
    throw Fault{at + ".number", "not a packet number from 1 to " + std::to_string(kModulePackets)};
  const auto slot = static_cast<std::size_t>(number->get<std::int64_t>() - 1);
  if (seen[slot]) throw Fault{at + ".number", "packet " + std::to_string(slot + 1) + " given twice"};
  seen[slot] = true;
  const std::string kind = String(Member(item, "kind"), at + ".kind");
  if (kind != "hex" && kind != "string") throw Fault{at + ".kind", "must be \"hex\" or \"string\""};
  DataPacket packet;
  packet.m_is_hex = kind == "hex";
  packet.m_text = String(Member(item, "text"), at + ".text");
  packet.Encode();
  if (const Json* bytes = Member(item, "bytes")) {
    const std::string exact = HexBytes(*bytes, at + ".bytes", kMaxPacketBytes);
    if (packet.SentBytes() != exact) {  // the bytes win over a text that says otherwise
      packet.Clear();
      if (kind == "hex") {
        if (exact.size() > kMaxHexBytes) throw Fault{at + ".bytes", "a hex packet holds at most " + std::to_string(kMaxHexBytes) + " bytes"};
        packet.m_is_hex = 1;
        packet.m_text = Hex(exact);
        packet.Encode();
      } else {
        packet.SetStringBytes(exact);
      }
    }
  } else if (packet.m_is_hex && !packet.m_text.empty() && !IsHexText(packet.m_text)) {
    throw Fault{at + ".text", "not hex bytes (\"0a ff\")"};
  }
  packets[slot] = std::move(packet);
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
  w.Number(kProjectJsonVersion);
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
    for (int slot = 0; slot < kModulePackets; ++slot) {
      const DataPacket& p = (*packets)[static_cast<std::size_t>(slot)];
      if (p.IsEmpty()) continue;
      w.BeginObject();
      w.Key("number");
      w.Number(static_cast<std::uint64_t>(slot + 1));
      w.Key("kind");
      w.String(p.m_is_hex ? "hex" : "string");
      w.Key("text");
      w.String(p.m_text);
      w.Key("bytes");
      w.String(Hex(p.SentBytes()));
      w.EndObject();
    }
    w.EndArray();
  }
  w.EndObject();
  out += '\n';
  return out;
}

namespace {

// The JSON text read as a stream of events: each element of the root's "entries" is
// gathered by an EntryReader, handed to `on_entry` and dropped, so that a large program
// never stands as a tree of values. Everything else becomes the tree `root`, with
// "entries" as an empty array. `on_entry` is given null where a later "entries" begins.
class EntryStream {
 public:
  using Parser = nlohmann::detail::json_sax_dom_parser<Json>;

  EntryStream(Json& root, std::function<void(EntryFields*)> on_entry)
      : m_root(root), m_on_entry(std::move(on_entry)) {}

  bool null() {
    if (!Element()) return m_root_parser.null();
    m_reader.Null();
    return Delivered();
  }
  bool boolean(bool v) {
    if (!Element()) return m_root_parser.boolean(v);
    m_reader.Bool(v);
    return Delivered();
  }
  bool number_integer(Json::number_integer_t v) {
    if (!Element()) return m_root_parser.number_integer(v);
    m_reader.Negative(v);
    return Delivered();
  }
  bool number_unsigned(Json::number_unsigned_t v) {
    if (!Element()) return m_root_parser.number_unsigned(v);
    m_reader.Unsigned(v);
    return Delivered();
  }
  bool number_float(Json::number_float_t v, const Json::string_t& s) {
    if (!Element()) return m_root_parser.number_float(v, s);
    m_reader.Float();
    return Delivered();
  }
  bool string(Json::string_t& v) {
    if (!Element()) return m_root_parser.string(v);
    m_reader.String(v);
    return Delivered();
  }
  bool binary(Json::binary_t& v) { return m_root_parser.binary(v); }  // never in JSON text
  bool key(Json::string_t& k) {
    if (m_in_element) {
      m_reader.Key(k);
      return true;
    }
    if (m_depth == 1) m_root_key = k;
    return m_root_parser.key(k);
  }
  bool start_object(std::size_t n) {
    if (!Element()) {
      ++m_depth;
      return m_root_parser.start_object(n);
    }
    m_reader.StartObject();
    return true;
  }
  bool start_array(std::size_t n) {
    if (Element()) {
      m_reader.StartArray();
      return true;
    }
    ++m_depth;
    if (m_depth == 2 && m_root_key == "entries") {
      m_in_entries = true;
      m_on_entry(nullptr);  // a later "entries" replaces an earlier one
    }
    return m_root_parser.start_array(n);
  }
  bool end_object() {
    if (!m_in_element) {
      --m_depth;
      return m_root_parser.end_object();
    }
    m_reader.End();
    return Delivered();
  }
  bool end_array() {
    if (m_in_element) {
      m_reader.End();
      return Delivered();
    }
    if (m_in_entries && m_depth == 2) m_in_entries = false;
    --m_depth;
    return m_root_parser.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& ex) {
    throw ex;
  }

 private:
  // Whether the event belongs to an element of "entries"; the first event of one starts it.
  bool Element() {
    if (m_in_element) return true;
    if (!m_in_entries || m_depth != 2) return false;
    m_in_element = true;
    m_reader.Start();
    return true;
  }
  bool Delivered() {
    if (m_reader.Done()) {
      m_in_element = false;
      m_on_entry(&m_reader.Fields());
    }
    return true;
  }

  Json& m_root;
  Parser m_root_parser{m_root};
  std::function<void(EntryFields*)> m_on_entry;
  EntryReader m_reader;
  std::string m_root_key;
  std::size_t m_depth = 0;  // containers open outside an element of "entries"
  bool m_in_entries = false;
  bool m_in_element = false;
};

// A quick reader for the JSON this program writes: plain whole numbers, strings with
// the short escapes, well-formed UTF-8. It hands the same events to `sax` as the
// library's parser does, and gives up (false) on anything else, a fault or a form it
// leaves to the library (negative or fractional numbers, \u escapes, ...); the caller
// then reads the text again with the library, which also words the faults.
template <class Sax>
class QuickReader {
 public:
  QuickReader(std::string_view text, Sax& sax) : m_p(text.data()), m_end(text.data() + text.size()), m_sax(sax) {}

  bool Read() {
    SkipSpace();
    if (!Value(0)) return false;
    SkipSpace();
    return m_p == m_end;
  }

 private:
  static constexpr int kMaxDepth = 256;

  void SkipSpace() {
    while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) ++m_p;
  }
  bool Literal(std::string_view word) {
    if (static_cast<std::size_t>(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word) return false;
    m_p += word.size();
    return true;
  }
  bool Value(int depth) {
    if (m_p == m_end) return false;
    switch (*m_p) {
      case '{': return depth < kMaxDepth && Object(depth + 1);
      case '[': return depth < kMaxDepth && Array(depth + 1);
      case '"': return String() && m_sax.string(m_text);
      case 't': return Literal("true") && m_sax.boolean(true);
      case 'f': return Literal("false") && m_sax.boolean(false);
      case 'n': return Literal("null") && m_sax.null();
      default: return Number();
    }
  }
  bool Object(int depth) {
    ++m_p;
    m_sax.start_object(static_cast<std::size_t>(-1));
    SkipSpace();
    if (m_p != m_end && *m_p == '}') return ++m_p, m_sax.end_object();
    for (;;) {
      if (m_p == m_end || *m_p != '"' || !String()) return false;
      m_sax.key(m_text);
      SkipSpace();
      if (m_p == m_end || *m_p != ':') return false;
      ++m_p;
      SkipSpace();
      if (!Value(depth)) return false;
      SkipSpace();
      if (m_p == m_end) return false;
      if (*m_p == '}') return ++m_p, m_sax.end_object();
      if (*m_p++ != ',') return false;
      SkipSpace();
    }
  }
  bool Array(int depth) {
    ++m_p;
    m_sax.start_array(static_cast<std::size_t>(-1));
    SkipSpace();
    if (m_p != m_end && *m_p == ']') return ++m_p, m_sax.end_array();
    for (;;) {
      if (!Value(depth)) return false;
      SkipSpace();
      if (m_p == m_end) return false;
      if (*m_p == ']') return ++m_p, m_sax.end_array();
      if (*m_p++ != ',') return false;
      SkipSpace();
    }
  }
  // A whole number from 0 to 2^64-1 written without sign, fraction or exponent.
  bool Number() {
    const char* start = m_p;
    std::uint64_t v = 0;
    while (m_p != m_end && *m_p >= '0' && *m_p <= '9') v = v * 10 + static_cast<std::uint64_t>(*m_p++ - '0');
    const std::ptrdiff_t digits = m_p - start;
    if (digits == 0 || digits > 19 || (digits > 1 && *start == '0')) return false;
    if (m_p != m_end && (*m_p == '.' || *m_p == 'e' || *m_p == 'E')) return false;
    return m_sax.number_unsigned(v);
  }
  // The string at m_p into m_text.
  bool String() {
    ++m_p;
    m_text.clear();
    for (;;) {
      // A run of characters taken as they stand, up to the quote, an escape or a fault.
      const char* run = m_p;
      while (m_p != m_end) {
        const auto c = static_cast<unsigned char>(*m_p);
        if (c >= 0x80) {
          const std::size_t length = Utf8Length(m_p, m_end);
          if (length == 0) return false;
          m_p += length;
        } else if (c >= 0x20 && c != '"' && c != '\\') {
          ++m_p;
        } else {
          break;
        }
      }
      m_text.append(run, m_p);
      if (m_p == m_end) return false;
      const auto c = static_cast<unsigned char>(*m_p);
      if (c == '"') return ++m_p, true;
      if (c < 0x20) return false;
      // c is the backslash
      if (++m_p == m_end) return false;
      const char* escapes = "\"\\/bfnrt";
      const char* plain = "\"\\/\b\f\n\r\t";
      const char* at = std::char_traits<char>::find(escapes, 8, *m_p);
      if (at == nullptr) return false;  // \u and faults: left to the library
      m_text += plain[at - escapes];
      ++m_p;
    }
  }
  const char* m_p;
  const char* m_end;
  Sax& m_sax;
  std::string m_text;
};

// Reads the text into `result`, `program` and `packets`; false when `quick` was asked
// and the quick reader gave up, with nothing changed.
bool ReadWith(std::string_view text, Edition edition, InstructionList& program, PacketTable& packets, bool quick,
              ProjectJsonResult& result) {
  Json root;
  // The entries are read as they come; the first fault among them is told once the
  // whole text proved to be JSON and the root's own members passed.
  InstructionList read;
  // Room for the entries the text's size suggests (this program writes about 450 bytes
  // an entry), so that the list is seldom moved while it grows.
  read.Reserve(text.size() / 400);
  std::optional<Fault> entry_fault;
  std::size_t index = 0;
  EntryStream stream(root, [&](EntryFields* item) {
    if (item == nullptr) {
      read.RemoveAll();
      result.warnings.clear();
      entry_fault.reset();
      index = 0;
      return;
    }
    const std::size_t i = index++;
    if (entry_fault) return;
    try {
      read.Append(ReadEntry(*item, i, edition, result.warnings));
    } catch (const Fault& fault) {
      entry_fault = fault;
    }
  });
  try {
    if (quick) {
      if (!QuickReader<EntryStream>(text, stream).Read()) return false;
    } else {
      Json::sax_parse(text, &stream);
    }
  } catch (const Json::parse_error& e) {
    result.error = "$: not JSON (byte " + std::to_string(e.byte) + ")";
    result.warnings.clear();
    return true;
  } catch (const Json::exception& e) {  // a number beyond what a double holds (1e999)
    result.error = std::string("$: not JSON: ") + e.what();
    result.warnings.clear();
    return true;
  }
  try {
    if (!root.is_object()) throw Fault{"$", "not an object"};
    if (const Json* version = Member(root, "version")) {
      if (Unsigned(*version, "version", 1000) > static_cast<std::uint64_t>(kProjectJsonVersion))
        throw Fault{"version", "a later format version than this program reads (" + std::to_string(kProjectJsonVersion) + ")"};
    }
    const Json* entries = Member(root, "entries");
    if (entries == nullptr || !entries->is_array()) throw Fault{"entries", "missing, or not an array"};
    if (entry_fault) throw *entry_fault;
    auto table = std::make_unique<PacketTable>();
    if (const Json* list = Member(root, "packets")) {
      if (!list->is_array()) throw Fault{"packets", "not an array"};
      std::vector<bool> seen(kModulePackets, false);
      for (std::size_t k = 0; k < list->size(); ++k)
        ReadPacket((*list)[k], "packets[" + std::to_string(k) + "]", *table, seen);
    }
    program = std::move(read);
    packets = *table;
  } catch (const Fault& fault) {
    result.error = fault.path + ": " + fault.why;
    result.warnings.clear();
    return true;
  } catch (const Json::exception& e) {
    result.error = std::string("$: ") + e.what();
    return true;
  }
  result.ok = true;
  return true;
}

}  // namespace

ProjectJsonResult ReadProjectJson(std::string_view text, Edition edition, InstructionList& program,
                                  PacketTable& packets) {
  ProjectJsonResult result;
  if (!ReadWith(text, edition, program, packets, true, result)) {
    result = ProjectJsonResult();
    ReadWith(text, edition, program, packets, false, result);
  }
  return result;
}

}  // namespace iom
