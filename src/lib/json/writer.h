// The compact JSON writer: no blanks anywhere, strings escaped exactly as the
// command interface and the stored files expect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.h"

namespace larkpen::json {

// Appends JSON text piece by piece; the caller places the separators through
// begin/end calls, so records are written in their declaration order.
class Writer {
 public:
  void null() { separate(); m_out += "null"; }
  void boolean(bool b) { separate(); m_out += b ? "true" : "false"; }
  void unsigned_integer(uint64_t n);
  void number(const Number& n);
  void string(std::string_view s);
  void value(const Value& v);
  // Inserts JSON text written elsewhere as one value.
  void raw(std::string_view json_text) { separate(); m_out += json_text; }

  void begin_object() { separate(); m_out += '{'; m_first = true; }
  void key(std::string_view name);
  void end_object() { m_out += '}'; m_first = false; }
  void begin_array() { separate(); m_out += '['; m_first = true; }
  void end_array() { m_out += ']'; m_first = false; }

  const std::string& text() const& { return m_out; }
  std::string text() && { return std::move(m_out); }

 private:
  void separate();

  std::string m_out;
  bool m_first = true;
  bool m_after_key = false;
};

// Writes s as a quoted JSON string onto out; bytes that are not UTF-8 are
// written as U+FFFD, one for each broken sequence.
void append_quoted(std::string& out, std::string_view s);
// The shortest text that reads back as the same double, always with a
// fraction or an exponent so that it reads back as a float.
std::string format_double(double d);

std::string write(const Value& v);

}  // namespace larkpen::json
