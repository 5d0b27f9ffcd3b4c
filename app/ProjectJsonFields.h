// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The members of an element of "entries" or "packets" that the project's JSON reader
// uses, gathered from the parser's events without a tree of values: a member given
// twice keeps its last value, as a tree of values would; every other member is passed
// over, and a string no member uses is not kept.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace iom::project_json {

// One value as the reader needs it: the type, and the number, truth or text.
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
  Value kind, param1, param2, data, value1, value2, state;
  void Reset() {
    for (Value* v : {&kind, &param1, &param2, &data, &value1, &value2, &state}) v->type = Value::Type::Absent;
  }
};

// The members of an element of "entries" that the reader uses.
struct EntryFields {
  static constexpr bool kHasSides = true;
  Value self;  // the element itself: Object, or what else it is
  Value bytes, remark, remark_bytes, head, or_previous, condition, action;
  SideFields condition_fields, action_fields;
  void Reset() {
    for (Value* v : {&self, &bytes, &remark, &remark_bytes, &head, &or_previous, &condition, &action})
      v->type = Value::Type::Absent;
    condition_fields.Reset();
    action_fields.Reset();
  }
  // The value a member of the entry (depth 1) or of its side (depth 2) fills, or null.
  Value* Member(std::string_view key);
  Value* SideMember(SideFields& side, std::string_view key);
};

// The members of an element of "packets" that the reader uses.
struct PacketFields {
  static constexpr bool kHasSides = false;
  Value self;
  Value number, kind, flag, text, text_bytes, bytes;
  void Reset() {
    for (Value* v : {&self, &number, &kind, &flag, &text, &text_bytes, &bytes}) v->type = Value::Type::Absent;
  }
  Value* Member(std::string_view key);
};

// The longest name of a member the reader uses: a longer key names nothing it uses.
constexpr std::size_t kLongestMember = 16;

// Builds the fields of one element from the parser's events. Fields is EntryFields
// (members at depth 1, those of its "condition" or "action" at depth 2) or PacketFields
// (members at depth 1 only).
template <class Fields>
class ElementReader {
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
  Fields& GetFields() { return m_fields; }
  // Whether the next string value is kept (the element itself needs only its type).
  bool KeepsString() const { return m_skip == 0 && m_target != nullptr && m_target != &m_fields.self; }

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
    Value* v = Scalar();
    if (v == nullptr) return;
    v->type = Value::Type::String;
    if (v != &m_fields.self) v->text.swap(text);
  }
  void Key(std::string_view key) {
    if (m_skip > 0) return;
    if (m_depth == 1) {
      m_target = m_fields.Member(key);
    } else if constexpr (Fields::kHasSides) {
      m_target = m_fields.SideMember(*m_side, key);
    }
  }
  void StartObject() {
    if (m_skip > 0) return void(++m_skip);
    Value* v = Take(Value::Type::Object);
    if (m_depth == 0) {
      m_depth = 1;
      return;
    }
    if constexpr (Fields::kHasSides) {
      if (m_depth == 1 && (v == &m_fields.condition || v == &m_fields.action)) {
        m_side = v == &m_fields.condition ? &m_fields.condition_fields : &m_fields.action_fields;
        m_side->Reset();  // a later member of the same name replaces the whole object
        m_depth = 2;
        return;
      }
    }
    m_skip = 1;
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

  Fields m_fields;
  Value* m_target = nullptr;     // what the next value fills; null: passed over
  SideFields* m_side = nullptr;  // the open "condition" or "action" of an entry
  int m_depth = 0;               // 1 in the element's object, 2 in an entry's side
  std::size_t m_skip = 0;        // containers open inside a value passed over
  bool m_done = false;
};

}  // namespace iom::project_json
