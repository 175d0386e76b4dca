// The strict JSON reader over bytes. Failure texts name what was wrong and
// where ("… at line L column C"), because commands answer them to the user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/value.h"

namespace larkpen::json {

// Hostile input must not overflow the stack: deeper nesting is refused.
inline constexpr int kMaxDepth = 128;

// How failure texts describe a value that was found: "null", "boolean `true`",
// "integer `-1`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe(const Value& value);
std::string describe_string(std::string_view s);
std::string describe_number(const Number& n);

// Reads one complete JSON text into a value (objects keep the last of
// repeated names).
Result<Value> parse(std::string_view text);

namespace detail {

// A cursor over the text with the primitive steps of reading. The record
// readers build on it so that every failure carries its position.
class ByteReader {
 public:
  explicit ByteReader(std::string_view text) : m_text(text) {}

  // The next byte after whitespace, or -1 at the end; consumes nothing else.
  int peek_after_whitespace();
  int peek() const { return m_pos < m_text.size() ? static_cast<unsigned char>(m_text[m_pos]) : -1; }
  void advance() { ++m_pos; }

  // Failure texts with the position of the last byte read, or of the byte
  // just peeked at.
  Error fail(std::string_view message) const { return fail_at(m_pos, message); }
  Error fail_peeked(std::string_view message) const;

  Result<Value> value(int depth);
  // Passes over an extra member's value without building it.
  Result<void> skip_value(int depth);
  Result<std::string> string();  // at the opening quote
  Result<Number> number();       // at '-' or a digit
  Result<void> ident(std::string_view word);  // the rest of true/false/null after its first byte
  // Reads a scalar and describes it, or describes a container without reading it.
  Result<std::string> describe_unexpected();
  // Only whitespace may follow.
  Result<void> finish();
  Result<void> check_depth(int depth) const;

  // Separators inside arrays and objects: true when another element follows.
  Result<bool> array_continues(bool first);
  Result<void> array_end();  // after the last expected element of a fixed-size array
  Result<bool> object_continues(bool first);
  Result<void> object_colon();

 private:
  Error fail_at(size_t consumed, std::string_view message) const;
  Result<uint32_t> hex_escape();
  Result<void> escape(std::string& out);
  Result<void> skip_number();

  std::string_view m_text;
  size_t m_pos = 0;
};

}  // namespace detail
}  // namespace larkpen::json
