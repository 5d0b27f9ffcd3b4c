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
#include "platform/Utf8.h"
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
    for (std::size_t i = 0; i < text.size();) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c < 0x80) {
        if (c < 0x20 || c == '"' || c == '\\') return Escaped(text);
        ++i;
        continue;
      }
      const Utf8Char ch = DecodeUtf8(text, i);
      if (ch.code == kNotUtf8) return Escaped(text);
      i += ch.length;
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

std::uint64_t Unsigned(const Json& value, const std::string& path, std::uint64_t max) {
  if (!value.is_number_integer() || (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0))
    throw Fault{path, "not a whole number from 0 to " + std::to_string(max)};
  const std::uint64_t v = value.get<std::uint64_t>();
  if (v > max) throw Fault{path, std::to_string(v) + " is out of range (0 to " + std::to_string(max) + ")"};
  return v;
}

bool Bool(const Json* value, const std::string& path) {
  if (value == nullptr) return false;
  if (!value->is_boolean()) throw Fault{path, "not true or false"};
  return value->get<bool>();
}

std::string String(const Json* value, const std::string& path) {
  if (value == nullptr) return "";
  if (!value->is_string()) throw Fault{path, "not a string"};
  return value->get<std::string>();
}

std::string HexBytes(const Json& value, const std::string& path, std::size_t max) {
  if (!value.is_string()) throw Fault{path, "not a string of hex bytes"};
  const std::string text = value.get<std::string>();
  std::string bytes;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    int v = 0, digits = 0;
    for (; i < text.size() && text[i] != ' '; ++i, ++digits) {
      const int d = HexDigitValue(text[i]);
      if (d < 0 || digits == 2) throw Fault{path, "not hex bytes (\"0a ff\")"};
      v = v * 16 + d;
    }
    bytes.push_back(static_cast<char>(v));
  }
  if (bytes.size() > max) throw Fault{path, std::to_string(bytes.size()) + " bytes, at most " + std::to_string(max)};
  return bytes;
}

// The entry its image bytes give, or a fault when they are no valid entry.
Instruction FromImage(const std::string& image, Edition edition, const std::string& path) {
  Instruction entry;
  if (image.size() < 3 || static_cast<std::uint8_t>(image[0]) != image.size())
    throw Fault{path, "no valid entry: the first byte must be the entry's length"};
  for (std::size_t j = 1; j < image.size(); ++j)
    entry.SetImageByte(static_cast<std::uint8_t>(j), static_cast<std::uint8_t>(image[j]));
  if (entry.ImageLength(edition) != image.size())
    throw Fault{path, "no valid entry of this edition: its kind or length does not fit"};
  return entry;
}

// The entry its named fields give, checked as the editor's lists check them.
Instruction FromFields(const Json& item, const std::string& at, Edition edition, bool check_codes) {
  const Json* condition = Member(item, kCondition);
  const Json* action = Member(item, kAction);
  if ((condition == nullptr) == (action == nullptr)) throw Fault{at, "needs one of \"condition\" or \"action\""};
  const Json& f = condition ? *condition : *action;
  const std::string path = at + "." + (condition ? kCondition : kAction);
  if (!f.is_object()) throw Fault{path, "not an object"};
  Instruction e;
  e.m_is_action = action != nullptr;
  e.m_head = Bool(Member(item, "head"), at + ".head");
  e.m_or_previous = Bool(Member(item, "or_previous"), at + ".or_previous");
  const Json* kind = Member(f, "kind");
  if (kind == nullptr) throw Fault{path + ".kind", "missing"};
  e.m_body[kBodyKind] = static_cast<std::uint8_t>(Unsigned(*kind, path + ".kind", 255));
  if (const Json* data = Member(f, "data")) {
    const std::string bytes = HexBytes(*data, path + ".data", kMaxRunLength);
    e.m_body[kBodyRunLength] = static_cast<std::uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), e.m_body.begin() + kBodyRunData);
  }
  if (e.ImageLength(edition) == 0) throw Fault{path + ".kind", "unknown kind " + std::to_string(e.m_body[kBodyKind])};
  const int body = BodyBytes(e, edition);
  for (int which : {1, 2}) {
    const std::string key = which == 1 ? "param1" : "param2";
    const Json* code = Member(f, key.c_str());
    if (code == nullptr) continue;
    const auto v = static_cast<std::uint8_t>(Unsigned(*code, path + "." + key, 255));
    e.m_body[which == 1 ? kBodyParam1 : kBodyParam2] = v;
    if (!check_codes) continue;
    const std::size_t options = Options(e, edition, which).size();
    // 0 is "none chosen", as an entry whose list was never touched holds it.
    if (options > 0 && v > options)
      throw Fault{path + "." + key, std::to_string(v) + " is out of range (0 to " + std::to_string(options) + ")"};
  }
  if (!e.IsByteRunKind()) {
    if (const Json* v = Member(f, "value1")) WriteU32BE(&e.m_body[kBodyValue], static_cast<std::uint32_t>(Unsigned(*v, path + ".value1", 0xFFFFFFFF)));
    if (const Json* v = Member(f, "value2")) WriteU32BE(&e.m_body[kBodyValue2], static_cast<std::uint32_t>(Unsigned(*v, path + ".value2", 0xFFFFFFFF)));
    // The image holds the body up to its length; what lies beyond it is never stored.
    std::fill(e.m_body.begin() + std::max(body, 0), e.m_body.end(), 0);
  }
  return e;
}

Instruction ReadEntry(const Json& item, const std::string& at, Edition edition, std::vector<std::string>& warnings) {
  if (!item.is_object()) throw Fault{at, "not an object"};
  Instruction entry;
  if (const Json* bytes = Member(item, "bytes")) {
    const std::string image = HexBytes(*bytes, at + ".bytes", 255);
    // No bytes at all: an entry without a kind, which a project file stores as its
    // remark only and reads back cleared.
    if (image.empty()) {
      entry.m_remark = String(Member(item, "remark"), at + ".remark");
      return entry;
    }
    entry = FromImage(image, edition, at + ".bytes");
    // The named fields are checked for their form; where they say something else the
    // bytes stand, and the caller is told.
    if (Member(item, kCondition) || Member(item, kAction)) {
      Instruction named = FromFields(item, at, edition, false);
      named.m_remark.clear();
      if (!(named == entry)) warnings.push_back(at + ": the named fields differ from \"bytes\"; the bytes are used");
    }
  } else {
    entry = FromFields(item, at, edition, true);
  }
  entry.m_remark = String(Member(item, "remark"), at + ".remark");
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
// built as a value of its own, handed to `on_entry` and dropped, so that a large program
// never stands as one tree of values. Everything else becomes the tree `root`, with
// "entries" as an empty array.
class EntryStream {
 public:
  using Parser = nlohmann::detail::json_sax_dom_parser<Json>;

  EntryStream(Json& root, std::function<void(Json&)> on_entry)
      : m_root(root), m_on_entry(std::move(on_entry)) {}

  bool null() { return Value([](Parser& p) { return p.null(); }); }
  bool boolean(bool v) { return Value([v](Parser& p) { return p.boolean(v); }); }
  bool number_integer(Json::number_integer_t v) { return Value([v](Parser& p) { return p.number_integer(v); }); }
  bool number_unsigned(Json::number_unsigned_t v) { return Value([v](Parser& p) { return p.number_unsigned(v); }); }
  bool number_float(Json::number_float_t v, const Json::string_t& s) {
    return Value([v, &s](Parser& p) { return p.number_float(v, s); });
  }
  bool string(Json::string_t& v) { return Value([&v](Parser& p) { return p.string(v); }); }
  bool binary(Json::binary_t& v) { return Value([&v](Parser& p) { return p.binary(v); }); }
  bool key(Json::string_t& k) {
    if (m_depth == 1) m_root_key = k;
    return Target().key(k);
  }
  bool start_object(std::size_t n) { return Open([n](Parser& p) { return p.start_object(n); }); }
  bool start_array(std::size_t n) {
    if (m_depth == 1 && m_root_key == "entries" && !m_element) {
      m_root_parser.start_array(n);
      ++m_depth;
      m_in_entries = true;
      m_count = 0;
      m_on_entry(m_restart);  // a later "entries" replaces an earlier one
      return true;
    }
    return Open([n](Parser& p) { return p.start_array(n); });
  }
  bool end_object() { return Close([](Parser& p) { return p.end_object(); }); }
  bool end_array() {
    if (m_in_entries && m_depth == 2 && !m_element) {
      m_in_entries = false;
      --m_depth;
      return m_root_parser.end_array();
    }
    return Close([](Parser& p) { return p.end_array(); });
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& ex) {
    throw ex;
  }

  std::size_t Count() const { return m_count; }

 private:
  Parser& Target() { return m_element ? *m_element : m_root_parser; }
  // An element of "entries" starts here.
  bool Starting() const { return m_in_entries && m_depth == 2 && !m_element; }
  void Begin() {
    m_value = Json();
    m_element.emplace(m_value);
  }
  void Deliver() {
    m_element.reset();
    ++m_count;
    m_on_entry(m_value);
  }
  template <class Event>
  bool Value(Event event) {
    if (!Starting()) return event(Target());
    Begin();
    event(*m_element);
    Deliver();
    return true;
  }
  template <class Event>
  bool Open(Event event) {
    if (Starting()) Begin();
    ++m_depth;
    return event(Target());
  }
  template <class Event>
  bool Close(Event event) {
    const bool ok = event(Target());
    --m_depth;
    if (m_element && m_depth == 2) Deliver();
    return ok;
  }

  Json& m_root;
  Parser m_root_parser{m_root};
  std::function<void(Json&)> m_on_entry;
  std::optional<Parser> m_element;
  Json m_value;
  Json m_restart = Json::value_t::discarded;
  std::string m_root_key;
  std::size_t m_depth = 0;
  std::size_t m_count = 0;
  bool m_in_entries = false;
};

}  // namespace

ProjectJsonResult ReadProjectJson(std::string_view text, Edition edition, InstructionList& program,
                                  PacketTable& packets) {
  ProjectJsonResult result;
  Json root;
  // The entries are read as they come; the first fault among them is told once the
  // whole text proved to be JSON and the root's own members passed.
  InstructionList read;
  // Room for the entries the text's size suggests (this program writes about 450 bytes
  // an entry), so that the list is seldom moved while it grows.
  read.Reserve(text.size() / 400);
  std::optional<Fault> entry_fault;
  std::optional<std::string> entry_error;
  std::size_t index = 0;
  EntryStream stream(root, [&](Json& item) {
    if (item.is_discarded()) {
      read = InstructionList();
      result.warnings.clear();
      entry_fault.reset();
      entry_error.reset();
      index = 0;
      return;
    }
    const std::size_t i = index++;
    if (entry_fault || entry_error) return;
    try {
      read.Append(ReadEntry(item, "entries[" + std::to_string(i) + "]", edition, result.warnings));
    } catch (const Fault& fault) {
      entry_fault = fault;
    } catch (const Json::exception& e) {
      entry_error = std::string("$: ") + e.what();
    }
  });
  try {
    Json::sax_parse(text, &stream);
  } catch (const Json::parse_error& e) {
    result.error = "$: not JSON (byte " + std::to_string(e.byte) + ")";
    result.warnings.clear();
    return result;
  } catch (const Json::exception& e) {  // a number beyond what a double holds (1e999)
    result.error = std::string("$: not JSON: ") + e.what();
    result.warnings.clear();
    return result;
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
    if (entry_error) {
      result.error = *entry_error;
      return result;
    }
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
    return result;
  } catch (const Json::exception& e) {
    result.error = std::string("$: ") + e.what();
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace iom
