#include "json/writer.h"

#include <charconv>
#include <cmath>

#include "text/text.h"

namespace larkpen::json {

void Writer::separate() {
  if (m_after_key) {
    m_after_key = false;
    return;
  }
  if (!m_first) m_out += ',';
  m_first = false;
}

void Writer::key(std::string_view name) {
  separate();
  append_quoted(m_out, name);
  m_out += ':';
  m_after_key = true;
}

void Writer::unsigned_integer(uint64_t n) {
  separate();
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
  m_out.append(buffer, end);
}

void Writer::number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::PositiveInteger: unsigned_integer(n.positive); return;
    case Number::Kind::NegativeInteger: {
      separate();
      char buffer[24];
      auto end = std::to_chars(buffer, buffer + sizeof buffer, n.negative).ptr;
      m_out.append(buffer, end);
      return;
    }
    case Number::Kind::Float:
      separate();
      // JSON has no spelling for infinities or NaN.
      m_out += std::isfinite(n.floating) ? format_double(n.floating) : "null";
      return;
  }
}

void Writer::string(std::string_view s) {
  separate();
  append_quoted(m_out, s);
}

void Writer::value(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: null(); return;
    case Value::Kind::Boolean: boolean(v.as_bool()); return;
    case Value::Kind::Number: number(v.as_number()); return;
    case Value::Kind::String: string(v.as_string()); return;
    case Value::Kind::Array:
      begin_array();
      if (const auto* bytes = v.packed_bytes()) {
        for (uint8_t b : *bytes) unsigned_integer(b);
      } else {
        for (const auto& item : v.as_array()) value(item);
      }
      end_array();
      return;
    case Value::Kind::Object:
      begin_object();
      for (const auto& [name, member] : v.as_object()) {
        key(name);
        value(member);
      }
      end_object();
      return;
  }
}

void append_quoted(std::string& out, std::string_view s) {
  // A text that is not UTF-8 (an error text holding a file name's own bytes,
  // say) goes in with each broken sequence as U+FFFD, so that what is written
  // is always JSON.
  if (!is_valid_utf8(s)) {
    append_quoted(out, lossy_utf8(s));
    return;
  }
  static constexpr char hex[] = "0123456789abcdef";
  out.reserve(out.size() + s.size() + 2);
  out += '"';
  // Characters that need no escape go in as whole runs: most texts have none
  // that do, and a listing's answer is mostly such text.
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += hex[u >> 4];
        out += hex[u & 0xf];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

std::string format_double(double d) {
  char buffer[64];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
  std::string text(buffer, end);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string write(const Value& v) {
  Writer w;
  w.value(v);
  return std::move(w).text();
}

}  // namespace larkpen::json
