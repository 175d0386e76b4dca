/*
 * Each value sits in one variant, and kind() derives its answer from the alternative in use. A
 * byte array stays packed until as_array() calls unpack(), which swaps it for an Array in place,
 * even on a const value, so a pointer from packed_bytes() ends there. array_size() leaves the
 * packing alone.
 */
#include "json/value.h"

namespace larkpen::json {

Number Number::from_signed(int64_t v) {
  // Zero counts as positive, so from_signed(0) equals from_unsigned(0) under the member-wise
  // comparison.
  if (v >= 0) return from_unsigned(static_cast<uint64_t>(v));
  return {Kind::NegativeInteger, 0, v, 0};
}

Value Value::from_bytes(std::vector<uint8_t> bytes) {
  Value value;
  value.m_data = std::move(bytes);
  return value;
}

Value::Kind Value::kind() const {
  // The numbers follow the order of alternatives in m_data; 6 is the packed form.
  switch (m_data.index()) {
    case 0: return Kind::Null;
    case 1: return Kind::Boolean;
    case 2: return Kind::Number;
    case 3: return Kind::String;
    case 4:
    case 6: return Kind::Array;
    default: return Kind::Object;
  }
}

void Value::unpack() const {
  auto* bytes = std::get_if<std::vector<uint8_t>>(&m_data);
  if (bytes == nullptr) return;
  Array items;
  items.reserve(bytes->size());
  for (uint8_t b : *bytes) items.emplace_back(Number::from_unsigned(b));
  m_data = std::move(items);
}

const Array& Value::as_array() const {
  unpack();
  return std::get<Array>(m_data);
}

Array& Value::as_array() {
  unpack();
  return std::get<Array>(m_data);
}

size_t Value::array_size() const {
  if (const auto* bytes = packed_bytes()) return bytes->size();
  return std::get<Array>(m_data).size();
}

const Value* Value::find(std::string_view name) const {
  const auto* object = std::get_if<Object>(&m_data);
  if (object == nullptr) return nullptr;
  auto it = object->find(name);
  return it == object->end() ? nullptr : &it->second;
}

bool Value::operator==(const Value& other) const {
  if (kind() != other.kind()) return false;
  if (is_array()) {
    const auto* a = packed_bytes();
    const auto* b = other.packed_bytes();
    if (a != nullptr && b != nullptr) return *a == *b;
    // At most one side is packed here, and as_array() expands it.
    return as_array() == other.as_array();
  }
  return m_data == other.m_data;
}

}  // namespace larkpen::json
