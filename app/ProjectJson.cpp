// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ProjectJson.h"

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

Json EntryJson(const Instruction& e, const Instruction* prev, Edition edition, unsigned& rule) {
  Json fields = Json::object();
  fields["kind"] = e.m_body[kBodyKind];
  fields["kind_name"] = e.KindName(edition);
  fields["param1"] = e.m_body[kBodyParam1];
  if (const std::string name = e.Param1Name(edition); !name.empty()) fields["param1_name"] = name;
  fields["param2"] = e.m_body[kBodyParam2];
  if (const std::string name = e.Param2Name(edition); !name.empty()) fields["param2_name"] = name;
  const int body = BodyBytes(e, edition);
  if (e.IsByteRunKind()) {
    fields["data"] = FormatHexBytes(&e.m_body[kBodyRunData], e.RunLength());
  } else {
    if (body >= kBodyValue + 4) fields["value1"] = e.Value1();
    if (body >= kBodyValue2 + 4) fields["value2"] = e.Value2();
  }
  Json entry = Json::object();
  if (StartsRule(e, prev)) ++rule;
  entry["rule"] = rule;
  entry[e.m_is_action ? kAction : kCondition] = std::move(fields);
  entry["head"] = e.m_head != 0;
  entry["or_previous"] = e.m_or_previous != 0;
  entry["text"] = e.Text(edition);
  entry["remark"] = e.m_remark;
  entry["bytes"] = Hex(ImageBytes(e, edition));
  return entry;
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
    const std::size_t options = Options(e, edition, which).size();
    // 0 is "none chosen", as an entry whose list was never touched holds it.
    if (check_codes && options > 0 && v > options)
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
                            const ExportDocument* doc) {
  Json root = Json::object();
  root["format"] = kProjectJsonFormat;
  root["version"] = kProjectJsonVersion;
  root["edition"] = edition == Edition::Full ? "full" : "serial";
  if (doc != nullptr) {
    Json head = Json::object();
    for (const ExportHeadLine& line : doc->head) head[line.label] = line.value;
    root["exported"] = std::move(head);
  }
  Json entries = Json::array();
  unsigned rule = 0;
  for (std::size_t i = 0; i < program.Count(); ++i)
    entries.push_back(EntryJson(program.At(i), i > 0 ? &program.At(i - 1) : nullptr, edition, rule));
  root["entries"] = std::move(entries);
  if (packets != nullptr) {
    Json list = Json::array();
    for (int slot = 0; slot < kModulePackets; ++slot) {
      const DataPacket& p = (*packets)[static_cast<std::size_t>(slot)];
      if (p.IsEmpty()) continue;
      list.push_back(Json{{"number", slot + 1}, {"kind", p.m_is_hex ? "hex" : "string"}, {"text", p.m_text},
                          {"bytes", Hex(p.SentBytes())}});
    }
    root["packets"] = std::move(list);
  }
  return root.dump(2, ' ', false, Json::error_handler_t::replace) + '\n';
}

ProjectJsonResult ReadProjectJson(std::string_view text, Edition edition, InstructionList& program,
                                  PacketTable& packets) {
  ProjectJsonResult result;
  Json root;
  try {
    root = Json::parse(text);
  } catch (const Json::parse_error& e) {
    result.error = "$: not JSON (byte " + std::to_string(e.byte) + ")";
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
    InstructionList read;
    read.Reserve(entries->size());
    for (std::size_t i = 0; i < entries->size(); ++i)
      read.Append(ReadEntry((*entries)[i], "entries[" + std::to_string(i) + "]", edition, result.warnings));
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
