// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the project's JSON form. The text is read as a stream of events by a handler
// of our own: the root's members that are used ("version", "entries", "packets") are
// taken as they come, each element of "entries" and "packets" gathered into its fields,
// turned into an entry or a packet and dropped; everything else is passed over. So a
// large program never stands as a tree of values, and nothing the reader does not use
// is kept.
#include <algorithm>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/JsonQuickReader.h"
#include "app/ProjectFile.h"
#include "app/ProjectJson.h"
#include "app/ProjectJsonFields.h"
#include "model/Bytes.h"
#include "model/Catalogue.h"
#include "platform/Gbk.h"
#include "tools/HexText.h"

namespace iom {

namespace project_json {

Value* EntryFields::Member(std::string_view key) {
  if (key == "bytes") return &bytes;
  if (key == "remark") return &remark;
  if (key == "remark_bytes") return &remark_bytes;
  if (key == "head") return &head;
  if (key == "or_previous") return &or_previous;
  if (key == "condition") return &condition;
  if (key == "action") return &action;
  return nullptr;
}

Value* EntryFields::SideMember(SideFields& side, std::string_view key) {
  if (key == "kind") return &side.kind;
  if (key == "param1") return &side.param1;
  if (key == "param2") return &side.param2;
  if (key == "data") return &side.data;
  if (key == "value1") return &side.value1;
  if (key == "value2") return &side.value2;
  if (key == "state") return &side.state;
  return nullptr;
}

Value* PacketFields::Member(std::string_view key) {
  if (key == "number") return &number;
  if (key == "kind") return &kind;
  if (key == "flag") return &flag;
  if (key == "text") return &text;
  if (key == "text_bytes") return &text_bytes;
  if (key == "bytes") return &bytes;
  return nullptr;
}

}  // namespace project_json

namespace {

using namespace project_json;
using Json = nlohmann::ordered_json;

constexpr const char* kCondition = "condition";
constexpr const char* kAction = "action";
// Entries gathered at a time while the text is read (a few hundred kilobytes).
constexpr std::size_t kEntryBlock = 1024;

// A fault at a JSON path, thrown inside this file only and turned into the result.
struct Fault {
  std::string path;
  std::string why;
};

// A JSON path inside element `index` of "entries" or "packets", made into text only for
// a fault or a warning.
struct ElementPath {
  const char* list;
  std::size_t index;
  const char* side = nullptr;
  const char* key = nullptr;
  ElementPath With(const char* member) const {
    return side ? ElementPath{list, index, side, member} : ElementPath{list, index, member};
  }
  std::string operator()() const {
    std::string path = std::string(list) + "[" + std::to_string(index) + "]";
    for (const char* part : {side, key}) {
      if (part != nullptr) (path += '.') += part;
    }
    return path;
  }
};

std::string Hex(std::string_view bytes) {
  return FormatHexBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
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

std::uint64_t Unsigned(const Value& value, const std::string& path, std::uint64_t max) {
  std::uint64_t v = value.number;
  if (value.type == Value::Type::Negative && value.negative >= 0) v = static_cast<std::uint64_t>(value.negative);
  else if (value.type != Value::Type::Unsigned) throw Fault{path, "not a whole number from 0 to " + std::to_string(max)};
  if (v > max) throw Fault{path, std::to_string(v) + " is out of range (0 to " + std::to_string(max) + ")"};
  return v;
}

std::uint64_t Unsigned(const Value& value, const ElementPath& path, std::uint64_t max) {
  return Unsigned(value, path(), max);
}

bool Bool(const Value& value, const ElementPath& path) {
  if (!value.Present()) return false;
  if (value.type != Value::Type::Bool) throw Fault{path(), "not true or false"};
  return value.truth;
}

std::string String(Value& value, const ElementPath& path) {
  if (!value.Present()) return "";
  if (value.type != Value::Type::String) throw Fault{path(), "not a string"};
  return std::move(value.text);
}

// Hex bytes of at most `max` into `out`; a fault at `path` otherwise.
std::size_t HexBytes(const Value& value, const ElementPath& path, std::uint8_t* out, std::size_t max) {
  if (value.type != Value::Type::String) throw Fault{path(), "not a string of hex bytes"};
  const std::optional<std::size_t> count = DecodeHex(value.text, out, max);
  if (!count) throw Fault{path(), "not hex bytes (\"0a ff\")"};
  if (*count > max) throw Fault{path(), std::to_string(*count) + " bytes, at most " + std::to_string(max)};
  return *count;
}

// Hex bytes of any number.
std::string HexBytes(const Value& value, const ElementPath& path) {
  if (value.type != Value::Type::String) throw Fault{path(), "not a string of hex bytes"};
  std::string bytes(value.text.size() / 2 + 1, '\0');
  bytes.resize(HexBytes(value, path, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  return bytes;
}

// A text with, beside it, the exact bytes it was read from ("remark" and "remark_bytes",
// "text" and "text_bytes"): the bytes give the text while the text is still what they
// show (a byte that is no character shown as U+FFFD); once the text was changed, it
// stands and the caller is told.
std::string TextWithBytes(Value& text, const Value& bytes, const ElementPath& at, const char* text_key,
                          const char* bytes_key, std::vector<std::string>& warnings) {
  std::string shown = String(text, at.With(text_key));
  if (!bytes.Present()) return shown;
  const ElementPath bytes_path = at.With(bytes_key);
  std::string exact = GbkToUtf8(HexBytes(bytes, bytes_path));
  if (ShownText(exact) == shown) return exact;
  warnings.push_back(bytes_path() + ": the bytes do not give the text beside them; the text is used");
  return shown;
}

// The entry its image bytes give, or a fault when they are no valid entry.
Instruction FromImage(const std::uint8_t* image, std::size_t size, Edition edition, const ElementPath& path) {
  Instruction entry;
  if (size < 3 || image[0] != size) throw Fault{path(), "no valid entry: the first byte must be the entry's length"};
  for (std::size_t j = 1; j < size; ++j) entry.SetImageByte(static_cast<std::uint8_t>(j), image[j]);
  if (entry.ImageLength(edition) != size)
    throw Fault{path(), "no valid entry of this edition: its kind or length does not fit"};
  return entry;
}

// The entry its named fields give, checked as the editor's lists check them.
Instruction FromFields(const EntryFields& item, const ElementPath& at, Edition edition, bool check_codes) {
  const bool condition = item.condition.Present();
  if (condition == item.action.Present()) throw Fault{at(), "needs one of \"condition\" or \"action\""};
  const SideFields& f = condition ? item.condition_fields : item.action_fields;
  const ElementPath path{at.list, at.index, condition ? kCondition : kAction};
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
  const int body = e.ImageLength(edition) - 2;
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
    if (f.state.Present()) {
      const auto v = static_cast<std::uint8_t>(Unsigned(f.state, path.With("state"), 255));
      e.m_body[kBodyValue] = v;
      const std::size_t options =
          e.m_is_action ? 0 : BuildOptionList([&](int code) { return ConditionStateName(edition, e.m_body[kBodyKind], code); }).size();
      if (check_codes && options > 0 && v > options)
        throw Fault{path.With("state")(), std::to_string(v) + " is out of range (0 to " + std::to_string(options) + ")"};
    }
    // The image holds the body up to its length; what lies beyond it is never stored.
    std::fill(e.m_body.begin() + std::max(body, 0), e.m_body.end(), 0);
  }
  return e;
}

Instruction ReadEntry(EntryFields& item, std::size_t index, Edition edition, std::vector<std::string>& warnings) {
  const ElementPath at{"entries", index};
  if (item.self.type != Value::Type::Object) throw Fault{at(), "not an object"};
  Instruction entry;
  if (item.bytes.Present()) {
    std::uint8_t image[255];
    const std::size_t size = HexBytes(item.bytes, at.With("bytes"), image, sizeof image);
    // No bytes at all: an entry without a kind, which a project file stores as its
    // remark only and reads back cleared.
    if (size > 0) {
      entry = FromImage(image, size, edition, at.With("bytes"));
      // The named fields are checked for their form; where they say something else the
      // bytes stand, and the caller is told.
      if (item.condition.Present() || item.action.Present()) {
        Instruction named = FromFields(item, at, edition, false);
        if (!(named == entry)) warnings.push_back(at() + ": the named fields differ from \"bytes\"; the bytes are used");
      }
    }
  } else {
    entry = FromFields(item, at, edition, true);
  }
  entry.m_remark = TextWithBytes(item.remark, item.remark_bytes, at, "remark", "remark_bytes", warnings);
  return entry;
}

// A packet as the project file holds it; `seen` marks the slots given so far.
void ReadPacket(PacketFields& item, std::size_t index, PacketTable& packets, std::vector<bool>& seen,
                std::vector<std::string>& warnings) {
  const ElementPath at{"packets", index};
  if (item.self.type != Value::Type::Object) throw Fault{at(), "not an object"};
  const ElementPath number_path = at.With("number");
  if (!item.number.Present()) throw Fault{number_path(), "missing"};
  const bool whole = item.number.type == Value::Type::Unsigned ||
                     (item.number.type == Value::Type::Negative && item.number.negative >= 0);
  const std::uint64_t number = item.number.type == Value::Type::Unsigned ? item.number.number : 0;
  if (!whole || number < 1 || number > static_cast<std::uint64_t>(kPacketSlots))
    throw Fault{number_path(), "not a packet number from 1 to " + std::to_string(kPacketSlots)};
  const auto slot = static_cast<std::size_t>(number - 1);
  if (seen[slot]) throw Fault{number_path(), "packet " + std::to_string(number) + " given twice"};
  seen[slot] = true;
  const std::string kind = String(item.kind, at.With("kind"));
  if (kind != "hex" && kind != "string") throw Fault{at.With("kind")(), "must be \"hex\" or \"string\""};
  DataPacket packet;
  packet.m_is_hex = kind == "hex";
  if (item.flag.Present()) {
    // The flag as the file stores it: any value but 0 is hex.
    const ElementPath flag_path = at.With("flag");
    std::int64_t flag = item.flag.negative;
    if (item.flag.type == Value::Type::Unsigned && item.flag.number <= 0x7FFFFFFF) flag = static_cast<std::int64_t>(item.flag.number);
    else if (item.flag.type != Value::Type::Negative || flag < INT32_MIN)
      throw Fault{flag_path(), "not a whole number from -2147483648 to 2147483647"};
    if ((flag != 0) != (kind == "hex")) throw Fault{flag_path(), "a hex packet's flag is not 0, a string packet's is 0"};
    packet.m_is_hex = static_cast<std::int32_t>(flag);
  }
  packet.m_text = TextWithBytes(item.text, item.text_bytes, at, "text", "text_bytes", warnings);
  if (item.bytes.Present()) {
    const std::string exact = HexBytes(item.bytes, at.With("bytes"));
    if (packet.SentBytes() != exact) {  // the bytes win over a text that says otherwise
      const std::int32_t flag = packet.m_is_hex;
      packet.Clear();
      if (flag != 0) {
        packet.m_is_hex = flag;
        packet.m_text = Hex(exact);
      } else {
        packet.SetStringBytes(exact);
      }
    }
  } else if (packet.m_is_hex && !packet.m_text.empty() && !IsHexText(packet.m_text)) {
    throw Fault{at.With("text")(), "not hex bytes (\"0a ff\")"};
  }
  packet.Encode();
  // A packet the module would not get as it stands is refused here as the packet list
  // write refuses it: the project file would hold what the module cannot be given.
  if (slot < static_cast<std::size_t>(kModulePackets)) {
    const std::size_t count = packet.SentBytes().size();
    if (packet.HexTextTooLong()) {
      const std::string& t = packet.m_text;
      const std::size_t length = t.find_last_not_of(' ') + 1 - t.find_first_not_of(' ');
      throw Fault{at(), "packet " + std::to_string(number) + ": hex text of " + std::to_string(length) +
                            " characters (" + std::to_string(count) + " bytes), more than the " +
                            std::to_string(kMaxHexTextLength) + " the module's packet takes: it would get none"};
    }
    if (count > kMaxPacketBytes)
      throw Fault{at(), "packet " + std::to_string(number) + ": " + std::to_string(count) + " bytes, at most " +
                            std::to_string(kMaxPacketBytes)};
  }
  packets[slot] = std::move(packet);
}

// Which member of the root a value belongs to.
enum class RootMember : std::uint8_t { Other, Version, Entries, Packets };

// The handler of the parser's events for the whole text. Each element of "entries" and
// "packets" is gathered by its reader and handed to `on_entry` or `on_packet`, which are
// given null where a later member of that name begins (it replaces an earlier one).
class ProjectEvents {
 public:
  static constexpr std::size_t kLongestKey = kLongestMember;

  ProjectEvents(std::function<void(EntryFields*)> on_entry, std::function<void(PacketFields*)> on_packet)
      : m_on_entry(std::move(on_entry)), m_on_packet(std::move(on_packet)) {}

  Value::Type RootType() const { return m_root; }
  const Value& Version() const { return m_version; }
  Value::Type EntriesType() const { return m_entries; }
  Value::Type PacketsType() const { return m_packets; }

  bool KeepsString() const {
    if (m_element == RootMember::Entries) return m_entry.KeepsString();
    if (m_element == RootMember::Packets) return m_packet.KeepsString();
    return false;
  }

  bool null() {
    return Scalar(Value::Type::Null, [](auto& r) { r.Null(); });
  }
  bool boolean(bool v) {
    return Scalar(Value::Type::Bool, [v](auto& r) { r.Bool(v); }, [v](Value& x) { x.truth = v; });
  }
  bool number_integer(Json::number_integer_t v) {
    return Scalar(Value::Type::Negative, [v](auto& r) { r.Negative(v); }, [v](Value& x) { x.negative = v; });
  }
  bool number_unsigned(Json::number_unsigned_t v) {
    return Scalar(Value::Type::Unsigned, [v](auto& r) { r.Unsigned(v); }, [v](Value& x) { x.number = v; });
  }
  bool number_float(Json::number_float_t, const Json::string_t&) {
    return Scalar(Value::Type::Float, [](auto& r) { r.Float(); });
  }
  bool string(Json::string_t& v) {
    return Scalar(Value::Type::String, [&v](auto& r) { r.String(v); });
  }
  bool binary(Json::binary_t&) { return false; }  // never in JSON text
  bool key(Json::string_t& k) {
    if (m_element == RootMember::Entries) return m_entry.Key(k), true;
    if (m_element == RootMember::Packets) return m_packet.Key(k), true;
    if (m_skip == 0 && m_depth == 1) {
      m_member = k == "version" ? RootMember::Version
                 : k == "entries" ? RootMember::Entries
                 : k == "packets" ? RootMember::Packets
                                  : RootMember::Other;
    }
    return true;
  }
  bool start_object(std::size_t) { return Open(Value::Type::Object); }
  bool start_array(std::size_t) { return Open(Value::Type::Array); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
    const auto* syntax = dynamic_cast<const Json::parse_error*>(&e);
    m_error = syntax ? "$: not JSON (byte " + std::to_string(syntax->byte) + ")" : std::string("$: not JSON: ") + e.what();
    return false;
  }
  const std::string& Error() const { return m_error; }

 private:
  // Hands an event to the reader of the open element; true when there is one.
  template <class Event>
  bool ToElement(const Event& event) {
    if (m_element == RootMember::Entries) {
      event(m_entry);
      if (m_entry.Done()) Deliver();
      return true;
    }
    if (m_element == RootMember::Packets) {
      event(m_packet);
      if (m_packet.Done()) Deliver();
      return true;
    }
    return false;
  }
  // The first event of an element of the list that is open starts the element.
  bool StartElement() {
    if (m_skip > 0 || m_depth != 2 || m_list == RootMember::Other) return false;
    m_element = m_list;
    if (m_element == RootMember::Entries) m_entry.Start();
    else m_packet.Start();
    return true;
  }
  void Deliver() {
    if (m_element == RootMember::Entries) m_on_entry(&m_entry.GetFields());
    else m_on_packet(&m_packet.GetFields());
    m_element = RootMember::Other;
  }
  template <class Event, class Fill = void (*)(Value&)>
  bool Scalar(Value::Type type, const Event& event, const Fill& fill = [](Value&) {}) {
    if (ToElement(event)) return true;
    if (StartElement()) return ToElement(event);
    if (m_skip > 0) return true;
    if (m_depth == 0) {
      m_root = type;
    } else if (m_depth == 1) {
      if (m_member == RootMember::Version) {
        m_version.type = type;
        fill(m_version);
      }
      if (m_member == RootMember::Entries) m_entries = type;
      if (m_member == RootMember::Packets) m_packets = type;
    }
    return true;
  }
  bool Open(Value::Type type) {
    const auto start = [type](auto& r) { type == Value::Type::Object ? r.StartObject() : r.StartArray(); };
    if (ToElement(start)) return true;
    if (StartElement()) return ToElement(start);
    if (m_skip > 0) return ++m_skip, true;
    if (m_depth == 0) {
      m_root = type;
      if (type == Value::Type::Object) m_depth = 1;
      else m_skip = 1;
      return true;
    }
    // A member of the root.
    if (m_member == RootMember::Version) m_version.type = type;
    if (m_member == RootMember::Entries) m_entries = type;
    if (m_member == RootMember::Packets) m_packets = type;
    if (type == Value::Type::Array && (m_member == RootMember::Entries || m_member == RootMember::Packets)) {
      m_list = m_member;
      m_depth = 2;
      if (m_list == RootMember::Entries) m_on_entry(nullptr);
      else m_on_packet(nullptr);
      return true;
    }
    m_skip = 1;
    return true;
  }
  bool Close() {
    if (ToElement([](auto& r) { r.End(); })) return true;
    if (m_skip > 0) return --m_skip, true;
    if (m_depth == 2) m_list = RootMember::Other;
    if (m_depth > 0) --m_depth;
    return true;
  }

  std::function<void(EntryFields*)> m_on_entry;
  std::function<void(PacketFields*)> m_on_packet;
  ElementReader<EntryFields> m_entry;
  ElementReader<PacketFields> m_packet;
  Value::Type m_root = Value::Type::Absent;
  Value m_version;
  Value::Type m_entries = Value::Type::Absent;
  Value::Type m_packets = Value::Type::Absent;
  RootMember m_member = RootMember::Other;   // the root's member whose value comes next
  RootMember m_list = RootMember::Other;     // the list open at depth 2
  RootMember m_element = RootMember::Other;  // the list whose element is being gathered
  std::size_t m_depth = 0;                   // 1 in the root object, 2 in one of its lists
  std::size_t m_skip = 0;                    // containers open inside a value passed over
  std::string m_error;
};

// Reads the text into `result`, `program` and `packets`; false when `quick` was asked
// and the quick reader left the text to the library, with nothing changed.
bool ReadWith(std::string_view text, Edition edition, InstructionList& program, PacketTable& packets, bool quick,
              ProjectJsonResult& result) {
  // The elements are read as they come; the first fault among them is told once the
  // whole text proved to be JSON and the root's own members passed.
  // The entries in blocks as they come, put in one list of the right size at the end:
  // no entry is moved more than once, and no room is taken ahead of the entries.
  std::vector<std::vector<Instruction>> blocks;
  std::size_t entries = 0;
  auto table = std::make_unique<PacketTable>();
  std::vector<bool> seen(kPacketSlots, false);
  std::optional<Fault> entry_fault, packet_fault;
  std::vector<std::string> entry_warnings, packet_warnings;
  std::size_t entry_index = 0, packet_index = 0;
  ProjectEvents events(
      [&](EntryFields* item) {
        if (item == nullptr) {
          blocks.clear();
          entries = 0;
          entry_warnings.clear();
          entry_fault.reset();
          entry_index = 0;
          return;
        }
        const std::size_t i = entry_index++;
        if (entry_fault) return;
        if (i >= static_cast<std::size_t>(kMaxProjectEntries)) {
          entry_fault = Fault{"entries", "more than " + std::to_string(kMaxProjectEntries) + " entries"};
          blocks.clear();
          return;
        }
        try {
          Instruction entry = ReadEntry(*item, i, edition, entry_warnings);
          if (blocks.empty() || blocks.back().size() == kEntryBlock) blocks.emplace_back().reserve(kEntryBlock);
          blocks.back().push_back(std::move(entry));
          ++entries;
        } catch (const Fault& fault) {
          entry_fault = fault;
        }
      },
      [&](PacketFields* item) {
        if (item == nullptr) {
          for (DataPacket& p : *table) p.Clear();
          std::fill(seen.begin(), seen.end(), false);
          packet_warnings.clear();
          packet_fault.reset();
          packet_index = 0;
          return;
        }
        const std::size_t k = packet_index++;
        if (packet_fault) return;
        try {
          ReadPacket(*item, k, *table, seen, packet_warnings);
        } catch (const Fault& fault) {
          packet_fault = fault;
        }
      });
  if (quick) {
    // A fault is told from here: the library would hold a large value twice over while
    // it reads it, only to word the fault.
    JsonQuickReader<ProjectEvents> reader(text, events);
    if (!reader.Read()) {
      if (reader.LeftToLibrary()) return false;
      result.error = "$: not JSON (byte " + std::to_string(reader.FaultByte()) + ")";
      return true;
    }
  } else if (!Json::sax_parse(text, &events)) {
    result.error = events.Error().empty() ? "$: not JSON" : events.Error();
    return true;
  }
  try {
    if (events.RootType() != Value::Type::Object) throw Fault{"$", "not an object"};
    if (events.Version().Present()) {
      if (Unsigned(events.Version(), "version", 1000) > static_cast<std::uint64_t>(kProjectJsonVersion))
        throw Fault{"version", "a later format version than this program reads (" + std::to_string(kProjectJsonVersion) + ")"};
    }
    if (events.EntriesType() != Value::Type::Array) throw Fault{"entries", "missing, or not an array"};
    if (entry_fault) throw *entry_fault;
    if (events.PacketsType() != Value::Type::Absent && events.PacketsType() != Value::Type::Array)
      throw Fault{"packets", "not an array"};
    if (packet_fault) throw *packet_fault;
  } catch (const Fault& fault) {
    result.error = fault.path + ": " + fault.why;
    return true;
  }
  InstructionList read;
  read.Reserve(entries);
  for (std::vector<Instruction>& block : blocks) {
    for (Instruction& entry : block) read.Append(std::move(entry));
    block = {};
  }
  program = std::move(read);
  packets = *table;
  result.warnings = std::move(entry_warnings);
  result.warnings.insert(result.warnings.end(), packet_warnings.begin(), packet_warnings.end());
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
