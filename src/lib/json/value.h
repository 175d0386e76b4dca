// A JSON value as the back end holds it: objects keep their members sorted by
// name (ascending byte order), which is also the order they are written in.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace larkpen::json {

// Integers are kept apart from floats: a number written with a fraction or an
// exponent is a float even when its value is whole.
struct Number {
  enum class Kind { PositiveInteger, NegativeInteger, Float };
  Kind kind = Kind::PositiveInteger;
  uint64_t positive = 0;  // PositiveInteger
  int64_t negative = 0;   // NegativeInteger (always < 0)
  double floating = 0;    // Float

  static Number from_unsigned(uint64_t v) { return {Kind::PositiveInteger, v, 0, 0}; }
  static Number from_signed(int64_t v);
  static Number from_double(double v) { return {Kind::Float, 0, 0, v}; }
  bool operator==(const Number&) const = default;
};

class Value;
using Object = std::map<std::string, Value, std::less<>>;
using Array = std::vector<Value>;

class Value {
 public:
  enum class Kind { Null, Boolean, Number, String, Array, Object };

  Value() = default;
  Value(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  Value(bool b) : m_data(b) {}  // NOLINT(google-explicit-constructor)
  Value(Number n) : m_data(n) {}  // NOLINT(google-explicit-constructor)
  Value(uint64_t n) : m_data(Number::from_unsigned(n)) {}  // NOLINT(google-explicit-constructor)
  Value(int n) : m_data(Number::from_signed(n)) {}  // NOLINT(google-explicit-constructor)
  Value(std::string s) : m_data(std::move(s)) {}  // NOLINT(google-explicit-constructor)
  Value(const char* s) : m_data(std::string(s)) {}  // NOLINT(google-explicit-constructor)
  Value(std::string_view s) : m_data(std::string(s)) {}  // NOLINT(google-explicit-constructor)
  Value(Array a) : m_data(std::move(a)) {}  // NOLINT(google-explicit-constructor)
  Value(Object o) : m_data(std::move(o)) {}  // NOLINT(google-explicit-constructor)

  // An array of integers 0..255, stored one byte per element so that large
  // byte-array arguments (recorded audio) cost no node per element.
  static Value from_bytes(std::vector<uint8_t> bytes);

  Kind kind() const;
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Boolean; }
  bool is_number() const { return kind() == Kind::Number; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  bool as_bool() const { return std::get<bool>(m_data); }
  const Number& as_number() const { return std::get<Number>(m_data); }
  const std::string& as_string() const { return std::get<std::string>(m_data); }
  const Object& as_object() const { return std::get<Object>(m_data); }
  Object& as_object() { return std::get<Object>(m_data); }

  // The elements of an array. A packed byte array is expanded on first use.
  const Array& as_array() const;
  Array& as_array();
  size_t array_size() const;
  // The elements as bytes when the array is stored packed, else empty.
  const std::vector<uint8_t>* packed_bytes() const { return std::get_if<std::vector<uint8_t>>(&m_data); }

  // The member with this name, or nullptr (also when this is no object).
  const Value* find(std::string_view name) const;

  bool operator==(const Value& other) const;

 private:
  void unpack() const;

  // Packed byte arrays live in the vector<uint8_t> alternative; unpack() turns
  // them into an Array in place, which is why m_data is mutable.
  mutable std::variant<std::nullptr_t, bool, Number, std::string, Array, Object, std::vector<uint8_t>> m_data;
};

}  // namespace larkpen::json
