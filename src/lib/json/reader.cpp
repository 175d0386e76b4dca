/*
 * Turns JSON text into values in a single pass by recursive descent and words what went wrong with
 * its position. The methods share one read position: peek looks at the next byte, or gives -1 at
 * the end, and advance moves past it. An outer call to value reads arrays and objects through the
 * continues methods and calls itself for their elements, while skip_value checks and passes over a
 * value without building it. The first error travels up through the TRY macros and ends the
 * reading. The describe functions name a value found where another kind was wanted.
 */
#include "json/reader.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "json/writer.h"
#include "text/text.h"

namespace larkpen::json {

std::string describe_string(std::string_view s) {
  std::string out = "string ";
  append_quoted(out, s);
  return out;
}

std::string describe_number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::PositiveInteger: return "integer `" + std::to_string(n.positive) + "`";
    case Number::Kind::NegativeInteger: return "integer `" + std::to_string(n.negative) + "`";
    case Number::Kind::Float: return "floating point `" + format_double(n.floating) + "`";
  }
  return {};
}

// Containers are named by kind alone, so the text stays short however much they hold.
std::string describe(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Boolean: return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case Value::Kind::Number: return describe_number(value.as_number());
    case Value::Kind::String: return describe_string(value.as_string());
    case Value::Kind::Array: return "sequence";
    case Value::Kind::Object: return "map";
  }
  return {};
}

Result<Value> parse(std::string_view text) {
  detail::ByteReader reader(text);
  auto value = TRY(reader.value(0));
  // Without this call a text such as "1 2" would be accepted as 1.
  TRY_VOID(reader.finish());
  return value;
}

namespace detail {

namespace {

// Takes an int so that the -1 of the end is neither whitespace nor a digit, which ends the loops
// built on these tests.
bool is_whitespace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A plain integer from 0 to 255, the only elements a packed byte array holds.
bool is_byte(const Number& n) { return n.kind == Number::Kind::PositiveInteger && n.positive <= 255; }

// The decimal exponent of the first significant digit of a well-formed
// number token ("0.05e3" gives 1, "120" gives 2), or 0 for zero; it stops
// growing far beyond any double's range.
int64_t decimal_order(std::string_view token) {
  // For "0.05e3" the dot is at 1 and the first significant digit at 3, so the order is -2, and the
  // exponent 3 makes it 1. For "120" the dot counts as being at 3 and the digit is at 0, which
  // gives 3 - 0 - 1 = 2.
  if (token.front() == '-') token.remove_prefix(1);
  size_t exponent_at = std::min(token.find_first_of("eE"), token.size());
  std::string_view digits = token.substr(0, exponent_at);
  size_t dot = std::min(digits.find('.'), digits.size());
  size_t first = digits.find_first_not_of("0.");
  if (first == std::string_view::npos) return 0;
  auto order = first < dot ? static_cast<int64_t>(dot - first) - 1 : -static_cast<int64_t>(first - dot);
  // Without an exponent, exponent_at + 1 lies past the end, where substr would throw; the min
  // turns that into an empty exponent.
  std::string_view exponent = token.substr(std::min(exponent_at + 1, token.size()));
  bool negative = !exponent.empty() && exponent.front() == '-';
  if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+')) exponent.remove_prefix(1);
  int64_t e = 0;
  // The cap of 2 to the 40th keeps e * 10 within 64 bits however many exponent digits follow.
  for (char digit : exponent) e = std::min<int64_t>(e * 10 + (digit - '0'), int64_t{1} << 40);
  return order + (negative ? -e : e);
}

}  // namespace

Error ByteReader::fail_at(size_t consumed, std::string_view message) const {
  // At the end of the text fail_peeked asks for one byte more than there is.
  consumed = std::min(consumed, m_text.size());
  size_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < consumed; ++i) {
    if (m_text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return Error{std::string(message) + " at line " + std::to_string(line) + " column " +
               std::to_string(consumed - line_start)};
}

// Counts the byte that was looked at but not yet consumed, so the column points at the offending
// byte.
Error ByteReader::fail_peeked(std::string_view message) const { return fail_at(m_pos + 1, message); }

int ByteReader::peek_after_whitespace() {
  while (is_whitespace(peek())) advance();
  return peek();
}

Result<void> ByteReader::check_depth(int depth) const {
  // Checked before the bracket is consumed, so the position includes it. The limit also bounds how
  // deep value can recurse on hostile nesting.
  if (depth >= kMaxDepth) return fail_peeked("recursion limit exceeded");
  return {};
}

Result<void> ByteReader::finish() {
  if (peek_after_whitespace() != -1) return fail_peeked("trailing characters");
  return {};
}

// The caller has consumed the first letter, so word is the rest, such as "ull". A wrong byte is
// consumed before it is compared and so counts in the reported position.
Result<void> ByteReader::ident(std::string_view word) {
  for (char expected : word) {
    int c = peek();
    if (c == -1) return fail("EOF while parsing a value");
    advance();
    if (c != static_cast<unsigned char>(expected)) return fail("expected ident");
  }
  return {};
}

// Checks the form and adds up the integer part in the same pass. A plain integer that fits is
// returned from that sum; fractions, exponents and larger integers are converted from the token's
// text at the end.
Result<Number> ByteReader::number() {
  size_t start = m_pos;
  bool negative = peek() == '-';
  if (negative) advance();
  int c = peek();
  if (c == -1) return fail("EOF while parsing a value");
  advance();
  bool is_float = false;
  bool overflow = false;
  uint64_t significand = 0;
  if (c == '0') {
    // A leading zero must stand alone: "0.5" goes on below, "01" is refused.
    if (is_digit(peek())) return fail_peeked("invalid number");
  } else if (c >= '1' && c <= '9') {
    significand = static_cast<uint64_t>(c - '0');
    while (is_digit(peek())) {
      auto digit = static_cast<uint64_t>(peek() - '0');
      // Tested before multiplying, as the product itself would wrap. At 1844674407370955161 a
      // further digit 5 just fits, since (UINT64_MAX - 5) / 10 is that same number; a digit 6 sets
      // overflow. From then on the sum is meaningless and is not used.
      if (significand > (UINT64_MAX - digit) / 10) overflow = true;
      significand = significand * 10 + digit;
      advance();
    }
  } else {
    return fail("invalid number");
  }
  if (peek() == '.') {
    is_float = true;
    advance();
    int d = peek();
    if (d == -1) return fail("EOF while parsing a value");
    if (!is_digit(d)) return fail_peeked("invalid number");
    while (is_digit(peek())) advance();
  }
  if (peek() == 'e' || peek() == 'E') {
    // An exponent makes the number a float even when its value is whole, as in "1e2".
    is_float = true;
    advance();
    if (peek() == '+' || peek() == '-') advance();
    int d = peek();
    if (d == -1) return fail("EOF while parsing a value");
    if (!is_digit(d)) return fail_peeked("invalid number");
    while (is_digit(peek())) advance();
  }
  if (!is_float && !overflow) {
    if (!negative) return Number::from_unsigned(significand);
    // "-0" and integers below the signed range are floats, as in the reference behaviour.
    if (significand != 0 && significand <= static_cast<uint64_t>(INT64_MAX) + 1) {
      // The negation is done unsigned, where it wraps without harm: 2 to the 63rd stays itself and
      // converts to INT64_MIN, which a signed negation could not reach.
      return Number{Number::Kind::NegativeInteger, 0, static_cast<int64_t>(0 - significand), 0};
    }
  }
  // from_chars, unlike strtod, ignores the process locale, which the window
  // sets from the user's environment (a comma-decimal locale read 0.7 as 0).
  std::string_view token = m_text.substr(start, m_pos - start);
  double value = 0;
  // The token's form has been checked, so range is the only failure left, and from_chars reports
  // it without saying which end was passed. The decimal order decides: "1e400" has 400 and fails,
  // "1e-400" has -400 and becomes zero.
  if (std::from_chars(token.data(), token.data() + token.size(), value).ec == std::errc::result_out_of_range) {
    // Out of range both above a double's largest value and below its
    // smallest; the second reads as zero.
    if (decimal_order(token) > 0) return fail("number out of range");
    // The sign survives, so "-1e-400" reads as negative zero.
    value = negative ? -0.0 : 0.0;
  }
  return Number::from_double(value);
}

// Reads exactly four digits, most significant first, after the u has been consumed. For 00e9 the
// value runs 0, 0, 14 and then 14 * 16 + 9 = 233.
Result<uint32_t> ByteReader::hex_escape() {
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) {
    int c = peek();
    if (c == -1) return fail("EOF while parsing a string");
    advance();
    uint32_t digit;
    if (is_digit(c)) digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    else return fail("invalid escape");
    n = (n << 4) | digit;
  }
  return n;
}

// Starts behind the backslash, which the caller has consumed, and appends the decoded character to
// out.
Result<void> ByteReader::escape(std::string& out) {
  int c = peek();
  if (c == -1) return fail("EOF while parsing a string");
  advance();
  switch (c) {
    case '"': out += '"'; return {};
    case '\\': out += '\\'; return {};
    case '/': out += '/'; return {};
    case 'b': out += '\b'; return {};
    case 'f': out += '\f'; return {};
    case 'n': out += '\n'; return {};
    case 'r': out += '\r'; return {};
    case 't': out += '\t'; return {};
    case 'u': break;
    default: return fail("invalid escape");
  }
  uint32_t first = TRY(hex_escape());
  // The second half of a surrogate pair cannot stand first.
  if (first >= 0xDC00 && first <= 0xDFFF) return fail("lone leading surrogate in hex escape");
  if (first < 0xD800 || first > 0xDBFF) {
    append_utf8(out, first);
    return {};
  }
  // A first half has no meaning alone, so another u escape must follow with nothing in between.
  for (char expected : {'\\', 'u'}) {
    int next = peek();
    if (next == -1) return fail("EOF while parsing a string");
    advance();
    if (next != expected) return fail("unexpected end of hex escape");
  }
  uint32_t second = TRY(hex_escape());
  if (second < 0xDC00 || second > 0xDFFF) return fail("lone leading surrogate in hex escape");
  // Each half carries ten bits. D83D and DE00 give 3D shifted by ten, F400, joined with 200 to
  // F600; adding 10000 gives the code point 1F600, all in hexadecimal.
  append_utf8(out, 0x10000 + (((first - 0xD800) << 10) | (second - 0xDC00)));
  return {};
}

Result<std::string> ByteReader::string() {
  // The caller must have seen the quote, because it is passed without a check.
  advance();  // the opening quote
  std::string out;
  while (true) {
    // Copy the run of plain bytes in one piece.
    size_t run = m_pos;
    while (run < m_text.size()) {
      auto b = static_cast<unsigned char>(m_text[run]);
      // The four cases that need more than copying: the closing quote, an escape, a control
      // character, and the start of a multi-byte character.
      if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
      ++run;
    }
    out.append(m_text.substr(m_pos, run - m_pos));
    m_pos = run;
    int c = peek();
    if (c == -1) return fail("EOF while parsing a string");
    if (c == '"') {
      advance();
      return out;
    }
    if (c == '\\') {
      advance();
      TRY_VOID(escape(out));
      continue;
    }
    if (c < 0x20) return fail_peeked("control character (\\u0000-\\u001F) found while parsing a string");
    size_t end = m_pos;
    // What is left is a byte from 0x80 up. One whole character is checked and copied unchanged,
    // then the plain run resumes.
    if (decode_utf8_next(m_text, end) == kInvalidCodePoint) return fail_peeked("invalid unicode code point");
    out.append(m_text.substr(m_pos, end - m_pos));
    m_pos = end;
  }
}

// Called before each element. True leaves the reader at the element's first byte; false means the
// closing bracket has been consumed. For "[1,2]" it stops at 1, then passes the comma and stops at
// 2, then answers false.
Result<bool> ByteReader::array_continues(bool first) {
  int c = peek_after_whitespace();
  if (c == ']') {
    advance();
    return false;
  }
  if (first) {
    if (c == -1) return fail("EOF while parsing a list");
    return true;
  }
  if (c == ',') {
    advance();
    int next = peek_after_whitespace();
    if (next == ']') return fail_peeked("trailing comma");
    // After a comma a value is due, so the end of the text is worded as a missing value, not as an
    // open list.
    if (next == -1) return fail("EOF while parsing a value");
    return true;
  }
  if (c == -1) return fail("EOF while parsing a list");
  return fail_peeked("expected `,` or `]`");
}

// For a reader that has taken all the elements it wants, so anything but the closing bracket is an
// error: ",]" is a trailing comma, while ", 3" is trailing characters.
Result<void> ByteReader::array_end() {
  int c = peek_after_whitespace();
  if (c == ']') {
    advance();
    return {};
  }
  if (c == -1) return fail("EOF while parsing a list");
  if (c == ',') {
    advance();
    if (peek_after_whitespace() == ']') return fail_peeked("trailing comma");
  }
  return fail_peeked("trailing characters");
}

// True is given only with the reader at a quote, which string() requires of its caller. False
// means the closing brace has been consumed.
Result<bool> ByteReader::object_continues(bool first) {
  int c = peek_after_whitespace();
  if (c == '}') {
    advance();
    return false;
  }
  if (!first) {
    if (c == -1) return fail("EOF while parsing an object");
    if (c != ',') return fail_peeked("expected `,` or `}`");
    advance();
    c = peek_after_whitespace();
    if (c == '}') return fail_peeked("trailing comma");
  }
  if (c == '"') return true;
  // After a comma the reader is looking for a key, which is a value.
  if (c == -1) return fail(first ? "EOF while parsing an object" : "EOF while parsing a value");
  return fail_peeked("key must be a string");
}

Result<void> ByteReader::object_colon() {
  int c = peek_after_whitespace();
  if (c == ':') {
    advance();
    return {};
  }
  if (c == -1) return fail("EOF while parsing an object");
  return fail_peeked("expected `:`");
}

Result<Value> ByteReader::value(int depth) {
  int c = peek_after_whitespace();
  switch (c) {
    case -1: return fail("EOF while parsing a value");
    // The letter that chose the case is consumed here, and ident checks the rest of the word.
    case 'n': advance(); TRY_VOID(ident("ull")); return Value(nullptr);
    case 't': advance(); TRY_VOID(ident("rue")); return Value(true);
    case 'f': advance(); TRY_VOID(ident("alse")); return Value(false);
    case '"': return Value(TRY(string()));
    case '[': {
      TRY_VOID(check_depth(depth));
      advance();
      // Integers 0..255 are kept packed until an element of another kind shows up.
      std::vector<uint8_t> packed;
      Array items;
      bool is_packed = true;
      for (bool first = true; TRY(array_continues(first)); first = false) {
        // This path calls number directly, which skips a recursive call and a Value for each byte.
        if (is_packed && is_digit(peek())) {
          // The common case of a byte array: no Value per element.
          auto n = TRY(number());
          if (is_byte(n)) {
            packed.push_back(static_cast<uint8_t>(n.positive));
            continue;
          }
          // The bytes so far become ordinary elements, and packing is over for this array. In
          // [1,2,300] the 1 and 2 are packed until 300 turns up, then all three end in items in
          // their order.
          items = Value::from_bytes(std::move(packed)).as_array();
          is_packed = false;
          items.emplace_back(n);
          continue;
        }
        auto element = TRY(value(depth + 1));
        if (is_packed && element.is_number() && is_byte(element.as_number())) {
          packed.push_back(static_cast<uint8_t>(element.as_number().positive));
          continue;
        }
        if (is_packed) {
          items = Value::from_bytes(std::move(packed)).as_array();
          is_packed = false;
        }
        items.push_back(std::move(element));
      }
      // An empty array is returned as an ordinary one, since nothing shows that bytes were meant.
      if (is_packed && !packed.empty()) return Value::from_bytes(std::move(packed));
      return Value(std::move(items));
    }
    case '{': {
      TRY_VOID(check_depth(depth));
      advance();
      Object members;
      for (bool first = true; TRY(object_continues(first)); first = false) {
        auto name = TRY(string());
        TRY_VOID(object_colon());
        // A repeated key takes the later value: {"a":1,"a":2} keeps 2.
        members.insert_or_assign(std::move(name), TRY(value(depth + 1)));
      }
      return Value(std::move(members));
    }
    default:
      if (c == '-' || is_digit(c)) return Value(TRY(number()));
      return fail_peeked("expected value");
  }
}

// Follows the grammar of number() but computes nothing, so a number out of range such as "1e999"
// passes here and fails there.
Result<void> ByteReader::skip_number() {
  if (peek() == '-') advance();
  int c = peek();
  // Consumed before it is judged, so that a wrong byte counts in the position reported below.
  if (c != -1) advance();
  if (c == '0') {
    if (is_digit(peek())) return fail_peeked("invalid number");
  } else if (c >= '1' && c <= '9') {
    while (is_digit(peek())) advance();
  } else {
    return fail("invalid number");
  }
  if (peek() == '.') {
    advance();
    if (!is_digit(peek())) return fail_peeked("invalid number");
    while (is_digit(peek())) advance();
  }
  if (peek() == 'e' || peek() == 'E') {
    advance();
    if (peek() == '+' || peek() == '-') advance();
    if (!is_digit(peek())) return fail_peeked("invalid number");
    while (is_digit(peek())) advance();
  }
  return {};
}

Result<void> ByteReader::skip_value(int depth) {
  // An extra member's value is passed over as the reference reading ignores
  // one: nothing is built, a number is checked for its form only (one cut
  // short is "invalid number", never "EOF while parsing a value"), and inside
  // an object a key is looked for before anything else, so the end of the
  // text after a comma there is "EOF while parsing an object".
  std::vector<char> open;  // '[' or '{' of each container entered
  // Each round passes one scalar or enters one container. The inner loop then closes whatever ends
  // there, so nesting lives in the open list and not on the call stack.
  while (true) {
    int c = peek_after_whitespace();
    bool entered = false;
    switch (c) {
      case -1: return fail("EOF while parsing a value");
      case 'n': advance(); TRY_VOID(ident("ull")); break;
      case 't': advance(); TRY_VOID(ident("rue")); break;
      case 'f': advance(); TRY_VOID(ident("alse")); break;
      // The string is decoded and dropped, so a bad escape or invalid UTF-8 fails even in a
      // skipped value.
      case '"': TRY(string()); break;
      case '[':
      case '{':
        // The containers entered here add to the caller's depth, which gives the same limit as
        // recursion through value would.
        TRY_VOID(check_depth(depth + static_cast<int>(open.size())));
        advance();
        open.push_back(static_cast<char>(c));
        entered = true;
        break;
      default:
        if (c != '-' && !is_digit(c)) return fail_peeked("expected value");
        TRY_VOID(skip_number());
    }
    // A scalar outside any container was the whole value.
    if (open.empty()) return {};
    // Close what ends here; after a value a comma may lead on.
    bool after_value = !entered;
    while (true) {
      char kind = open.back();
      int next = peek_after_whitespace();
      // Directly after an opening bracket a comma is not accepted. After a taken comma no closing
      // bracket is looked for, so "[1,]" fails in the next round as "expected value", where
      // array_continues would say "trailing comma".
      if (next == ',' && after_value) {
        advance();
        break;
      }
      if (next == (kind == '[' ? ']' : '}')) {
        advance();
        open.pop_back();
        if (open.empty()) return {};
        // The container just closed is itself a finished value of its parent, so a comma or
        // another closing bracket may follow.
        after_value = true;
        continue;
      }
      if (next == -1) return fail(kind == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      if (after_value) return fail_peeked(kind == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
      // Only a container entered this round and not closed at once gets here, and its first
      // element or key comes next.
      break;
    }
    // Key and colon are passed here so that the next round starts at a value. In {"a":[1]} this
    // takes the key a, the next rounds enter the list and pass 1, and the inner loop then closes
    // both brackets.
    if (open.back() == '{') {
      int next = peek_after_whitespace();
      if (next == -1) return fail("EOF while parsing an object");
      if (next != '"') return fail_peeked("key must be a string");
      TRY(string());
      TRY_VOID(object_colon());
    }
  }
}

Result<std::string> ByteReader::describe_unexpected() {
  int c = peek_after_whitespace();
  // A container is named at its opening bracket; reading stops there anyway.
  if (c == '[' || c == '{') {
    advance();
    return std::string(c == '[' ? "sequence" : "map");
  }
  // Containers have returned above, so the depth given here does not come into play. A malformed
  // scalar returns its own error in place of a description.
  auto found = TRY(value(kMaxDepth - 1));
  return describe(found);
}

}  // namespace detail
}  // namespace larkpen::json
