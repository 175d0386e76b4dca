// The URL parser's state machine, host parsing (IPv4, IPv6, IDNA through
// ICU, opaque hosts) and the serializer, following the WHATWG URL Standard.
#include "net/url.h"

#include "text/text.h"

#include <unicode/uidna.h>

#include <array>
#include <limits>
#include <memory>

namespace larkpen::net {

namespace {

// Lies above U+10FFFF, so no decoded character can be mistaken for the end of the input.
constexpr char32_t kEof = 0xFFFFFFFF;

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char32_t c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
// The caller must have checked c with is_ascii_hex; any other character gives a meaningless
// number. "F" and "f" both give 15.
int hex_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<int>(c - '0');
  return static_cast<int>(ascii_lower(c) - 'a' + 10);
}

// With no default, as for "file" or a scheme not listed here, a port that was given is kept.
std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_encode_set(char32_t c, EncodeSet set) {
  // Controls, DEL and everything beyond ASCII are encoded in every set, so the switch decides only
  // about printable ASCII.
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control: return false;
    case EncodeSet::Fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
    case EncodeSet::Path:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '^' || c == '`' ||
             c == '{' || c == '}';
    case EncodeSet::Userinfo:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' ||
             c == '}' || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
             c == '|';
  }
  return false;
}

// "%" is in none of the sets, so escapes already in the input pass through and are not encoded
// twice. A character in the set is written as its UTF-8 bytes: U+00E9 becomes "%C3%A9".
void percent_encode(std::string& out, char32_t c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    // Only 0x20 to 0x7E get here, so the narrowing cast loses nothing.
    out += static_cast<char>(c);
    return;
  }
  std::string bytes;
  append_utf8(bytes, c);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char b : bytes) {
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
}

// One pass only: decoded text is not read again, so "%2541" gives "%41". A "%" without two hex
// digits after it is kept as it is. The result is raw bytes and need not be valid UTF-8.
std::string percent_decode(std::string_view input) {
  std::string out;
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex(static_cast<unsigned char>(input[i + 1])) &&
        is_ascii_hex(static_cast<unsigned char>(input[i + 2]))) {
      out += static_cast<char>(hex_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                               hex_value(static_cast<unsigned char>(input[i + 2])));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

bool is_forbidden_host(char32_t c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// "%" is refused here because domains are tested after percent-decoding: "a%25b" has become "a%b"
// by then.
bool is_forbidden_domain(char32_t c) { return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// ---- IPv4 ----

// An IPv4 number in decimal, octal ("0" prefix) or hexadecimal ("0x");
// none when it is not one. Values are capped so that overflow stays caught.
std::optional<uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    radix = 16;
    input.remove_prefix(2);
  } else if (input.size() >= 2 && input[0] == '0') {
    radix = 8;
    input.remove_prefix(1);
  }
  // A bare "0x" counts as zero. A single "0" does not take the octal branch and is read as
  // decimal.
  if (input.empty()) return 0;
  uint64_t value = 0;
  for (char ch : input) {
    auto c = static_cast<unsigned char>(ch);
    int digit = -1;
    if (radix == 16 && is_ascii_hex(c)) digit = hex_value(c);
    else if (radix == 10 && is_ascii_digit(c)) digit = c - '0';
    else if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
    if (digit < 0) return std::nullopt;
    value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
    // The cap times 16 still fits in 64 bits, and one more digit can't bring a capped value back
    // under the largest limit in parse_ipv4, which is 2^32.
    if (value > (uint64_t{1} << 40)) value = uint64_t{1} << 40;  // far past any valid address
  }
  return value;
}

// Gives at least one part, so callers may use back() unchecked. Empty parts are kept: "" gives
// one, and "1.2." gives three with the last one empty. The views point into the input, which must
// outlive them.
std::vector<std::string_view> split_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

// Decides whether a host must be an IPv4 address, judging by its last label; one trailing dot is
// passed over.
bool ends_in_number(std::string_view input) {
  auto parts = split_dots(input);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

// Takes one to four numbers and writes the address with four decimal bytes. An empty part in the
// middle, as in "1..2", is not a number and fails.
Result<std::string> parse_ipv4(std::string_view input) {
  auto parts = split_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return make_error("invalid IPv4 address");
  std::vector<uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return make_error("invalid IPv4 address");
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return make_error("invalid IPv4 address");
  }
  uint64_t limit = uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return make_error("invalid IPv4 address");
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

// ---- IPv6 ----

Result<std::array<uint16_t, 8>> parse_ipv6(std::u32string_view input) {
  std::array<uint16_t, 8> address{};
  size_t piece = 0;
  std::optional<size_t> compress;
  size_t p = 0;
  auto at = [&](size_t i) { return i < input.size() ? input[i] : kEof; };
  auto fail = [] { return make_error("invalid IPv6 address"); };
  // A leading colon must be the first half of "::". The gap takes up one piece, which stays zero.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail();
    p += 2;
    ++piece;
    compress = piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return fail();
    if (at(p) == ':') {
      // A second "::" would leave the length of both gaps open.
      if (compress) return fail();
      ++p;
      ++piece;
      compress = piece;
      continue;
    }
    uint32_t value = 0;
    size_t length = 0;
    while (length < 4 && is_ascii_hex(at(p))) {
      value = value * 16 + static_cast<uint32_t>(hex_value(at(p)));
      ++p;
      ++length;
    }
    // The digits just read belong to a dotted IPv4 tail, so p goes back to read them again as
    // decimal. The tail fills two pieces, which is why it may start at piece 6 at the latest.
    if (at(p) == '.') {
      if (length == 0) return fail();
      p -= length;
      if (piece > 6) return fail();
      int numbers_seen = 0;
      while (at(p) != kEof) {
        std::optional<uint32_t> v4;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return fail();
        }
        if (!is_ascii_digit(at(p))) return fail();
        while (is_ascii_digit(at(p))) {
          uint32_t number = at(p) - '0';
          if (!v4) v4 = number;
          else if (*v4 == 0) return fail();
          else v4 = *v4 * 10 + number;
          if (*v4 > 255) return fail();
          ++p;
        }
        // Two decimal numbers share one piece: 192 and 168 become 0xC0A8. piece therefore moves on
        // after the second and the fourth.
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return fail();
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the end fails. In "1::" the next character is the second colon, which
      // the top of the loop handles.
      if (at(p) == kEof) return fail();
    } else if (at(p) != kEof) {
      // A fifth hex digit ends up here too, since the loop above stops at four.
      return fail();
    }
    address[piece] = static_cast<uint16_t>(value);
    ++piece;
  }
  // Moves the pieces read after "::" to the end and leaves zeros in the gap. For "1::2", compress
  // is 2 and piece is 3, so one swap exchanges address[2] with address[7].
  if (compress) {
    size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail();
  }
  return address;
}

std::string serialize_ipv6(const std::array<uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is written as "::".
  int best_start = -1;
  int best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[static_cast<size_t>(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[static_cast<size_t>(j)] == 0) ++j;
    // A strict comparison keeps the earlier of two equal runs: 1:0:0:2:0:0:3:4 is written as
    // "1::2:0:0:3:4".
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  std::string out = "[";
  static constexpr char kHex[] = "0123456789abcdef";
  bool ignore_zero = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore_zero && address[static_cast<size_t>(i)] == 0) continue;
    ignore_zero = false;
    if (i == best_start) {
      // The piece before the run has already written its colon, so both are needed only when the
      // run starts the address.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    uint16_t v = address[static_cast<size_t>(i)];
    std::string piece;
    // Runs at least once, so a zero outside the shortened run is written as "0". Leading zeros are
    // not written.
    do {
      piece.insert(piece.begin(), kHex[v & 0xF]);
      v >>= 4;
    } while (v != 0);
    out += piece;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// ---- Domains ----

struct IdnaDeleter {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// Opened on the first call and kept until the program ends; the language makes this safe across
// threads. If opening fails, the null result stays as well, and the caller must test for it.
const UIDNA* idna_processor() {
  static const std::unique_ptr<UIDNA, IdnaDeleter> processor = [] {
    UErrorCode status = U_ZERO_ERROR;
    // Nontransitional processing with the bidi and joiner checks; hyphen
    // placement, STD3 rules and DNS lengths are not checked in URLs.
    auto* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                     UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                 &status);
    return std::unique_ptr<UIDNA, IdnaDeleter>(U_SUCCESS(status) ? idna : nullptr);
  }();
  return processor.get();
}

// Takes UTF-8 and gives a lower-case ASCII name. Plain ASCII names skip ICU. A name with a label
// that starts with "xn--" does not, because the encoded label has to be checked.
Result<std::string> domain_to_ascii(const std::string& domain) {
  bool ascii = true;
  for (unsigned char c : domain) ascii = ascii && c < 0x80;
  if (ascii) {
    bool punycode = false;
    for (auto label : split_dots(domain)) {
      if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
          label[3] == '-') {
        punycode = true;
      }
    }
    if (!punycode) {
      std::string lowered;
      for (char c : domain) lowered += static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
      if (lowered.empty()) return make_error("empty host");
      return lowered;
    }
  }
  const UIDNA* idna = idna_processor();
  if (idna == nullptr) return make_error("IDNA processing is unavailable");
  // A first guess at the size. If it is too small, ICU reports the length it needs, and the second
  // attempt runs with that.
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                            static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return make_error("invalid domain");
    constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                  UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                  UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    // ICU reports faults in the name itself in info.errors while status still says success, so
    // both are tested. The faults masked out are the length, empty-label and hyphen rules.
    if ((info.errors & ~kIgnored) != 0) return make_error("invalid domain");
    out.resize(static_cast<size_t>(length));
    if (out.empty()) return make_error("empty host");
    return out;
  }
  return make_error("invalid domain");
}

// For schemes that are not special. The host keeps its case and its escapes; only controls and
// characters beyond ASCII are encoded. Empty input gives an empty host.
Result<std::string> parse_opaque_host(std::u32string_view input) {
  for (char32_t c : input) {
    if (is_forbidden_host(c)) return make_error("forbidden character in host");
  }
  std::string out;
  for (char32_t c : input) percent_encode(out, c, EncodeSet::C0Control);
  return out;
}

// Gives the host in its serialized form: IPv6 in brackets, an opaque host, an IPv4 address as four
// decimal numbers, or a lower-case ASCII domain. The input must not contain the port.
Result<std::string> parse_host(std::u32string_view input, bool not_special) {
  if (!input.empty() && input.front() == '[') {
    // A lone "[" fails here as well, so the size - 2 below can't wrap around.
    if (input.back() != ']') return make_error("unclosed IPv6 address");
    auto address = TRY(parse_ipv6(input.substr(1, input.size() - 2)));
    return serialize_ipv6(address);
  }
  if (not_special) return parse_opaque_host(input);
  std::string domain = encode_utf8(decode_utf8_lossy(percent_decode(encode_utf8(input))));
  std::string ascii = TRY(domain_to_ascii(domain));
  // Tested after decoding and mapping, since both can bring forbidden characters in: "a%2Fb" has
  // become "a/b" and is refused.
  for (unsigned char c : ascii) {
    if (is_forbidden_domain(c)) return make_error("forbidden character in host");
  }
  if (ends_in_number(ascii)) return parse_ipv4(ascii);
  return ascii;
}

// The normalized form is "C:"; "C|" passes only when normalized_only is false.
bool is_windows_drive_letter(std::string_view s, bool normalized_only) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || (!normalized_only && s[1] == '|'));
}

// Escaped dots count as dots, because percent_encode leaves escapes in the path as they came.
// "%2e%2E" is thus the same as "..".
bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
bool is_double_dot(std::string_view s) {
  if (s.size() == 2) return s == "..";
  if (s.size() == 4) {
    return s[0] == '.' ? (s.substr(1) == "%2e" || s.substr(1) == "%2E")
                       : ((s.substr(0, 3) == "%2e" || s.substr(0, 3) == "%2E") && s[3] == '.');
  }
  if (s.size() == 6) {
    auto a = s.substr(0, 3);
    auto b = s.substr(3);
    return (a == "%2e" || a == "%2E") && (b == "%2e" || b == "%2E");
  }
  return false;
}

}  // namespace

// The part of the URL the next character belongs to. Url::parse starts at SchemeStart,
// Url::set_pathname at PathStart.
enum class State {
  SchemeStart, Scheme, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, PathOrAuthority, Authority, Host,
  Port, File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment,
};

// Reads the input one character at a time and writes straight into the Url it was given, so a
// failed run leaves that Url partly filled. The flags and buffers are not reset by run, so each
// input gets a parser of its own. A state that lowers m_pointer hands the same character to the
// next state, as run raises it again after the step.
class UrlParser {
 public:
  UrlParser(std::u32string input, Url& url) : m_input(std::move(input)), m_url(url) {}

  Result<void> run(State state, bool path_override) {
    m_state = state;
    m_override = path_override;
    for (m_pointer = 0;; ++m_pointer) {
      char32_t c = at(m_pointer);
      TRY_VOID(step(c));
      if (m_pointer >= static_cast<std::ptrdiff_t>(m_input.size())) break;
    }
    return {};
  }

 private:
  char32_t at(std::ptrdiff_t i) const {
    return (i >= 0 && i < static_cast<std::ptrdiff_t>(m_input.size())) ? m_input[static_cast<size_t>(i)] : kEof;
  }
  bool remaining_starts_with(char32_t c) const { return at(m_pointer + 1) == c; }
  bool special() const { return is_special_scheme(m_url.m_scheme); }
  static Error failure(const char* why) { return make_error(why); }

  void shorten_path() {
    auto& path = m_url.m_path;
    if (m_url.m_scheme == "file" && path.size() == 1 && is_windows_drive_letter(path[0], true)) return;
    if (!path.empty()) path.pop_back();
  }

  Result<void> step(char32_t c) {
    switch (m_state) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          m_buffer += ascii_lower(c);
          m_state = State::Scheme;
          return {};
        }
        // There is no base URL to resolve against, so text such as "/a/b" fails.
        return failure("missing scheme");
      case State::Scheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          m_buffer += ascii_lower(c);
          return {};
        }
        if (c == ':') {
          m_url.m_scheme = encode_utf8(m_buffer);
          m_buffer.clear();
          if (m_url.m_scheme == "file") {
            m_state = State::File;
          } else if (special()) {
            m_state = State::SpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            m_state = State::PathOrAuthority;
            ++m_pointer;
          } else {
            m_url.m_opaque_path = std::string();
            m_state = State::OpaquePath;
          }
          return {};
        }
        return failure("missing scheme");
      case State::SpecialAuthoritySlashes:
        if (c == '/' && remaining_starts_with('/')) {
          m_state = State::SpecialAuthorityIgnoreSlashes;
          ++m_pointer;
        } else {
          m_state = State::SpecialAuthorityIgnoreSlashes;
          --m_pointer;
        }
        return {};
      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          m_state = State::Authority;
          --m_pointer;
        }
        return {};
      case State::PathOrAuthority:
        if (c == '/') {
          m_state = State::Authority;
        } else {
          // With a single slash, as in "a:/b", there is no authority and m_host stays unset.
          m_state = State::Path;
          --m_pointer;
        }
        return {};
      case State::Authority:
        if (c == '@') {
          // The "@" seen before was part of the credentials after all, so it is put back in
          // escaped form: "a@b@h" gives the user name "a%40b" and the host "h".
          if (m_at_sign_seen) m_buffer.insert(0, U"%40");
          m_at_sign_seen = true;
          for (char32_t b : m_buffer) {
            // Only the first colon separates name and password; later ones are encoded into the
            // password as "%3A".
            if (b == ':' && !m_password_token_seen) {
              m_password_token_seen = true;
              continue;
            }
            percent_encode(m_password_token_seen ? m_url.m_password : m_url.m_username, b, EncodeSet::Userinfo);
          }
          m_buffer.clear();
          return {};
        }
        if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (m_at_sign_seen && m_buffer.empty()) return failure("missing host");
          // The buffered text turned out to be the host and port. The pointer goes back so that,
          // after the increment in run, Host starts at its first character.
          m_pointer -= static_cast<std::ptrdiff_t>(m_buffer.size()) + 1;
          m_buffer.clear();
          m_state = State::Host;
          return {};
        }
        m_buffer += c;
        return {};
      case State::Host:
        // Inside brackets a colon belongs to the IPv6 address and does not start a port.
        if (c == ':' && !m_inside_brackets) {
          if (m_buffer.empty()) return failure("missing host");
          m_url.m_host = TRY(parse_host(m_buffer, !special()));
          m_buffer.clear();
          m_state = State::Port;
          return {};
        }
        if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          --m_pointer;
          if (special() && m_buffer.empty()) return failure("missing host");
          m_url.m_host = TRY(parse_host(m_buffer, !special()));
          m_buffer.clear();
          m_state = State::PathStart;
          return {};
        }
        if (c == '[') m_inside_brackets = true;
        if (c == ']') m_inside_brackets = false;
        m_buffer += c;
        return {};
      case State::Port:
        if (is_ascii_digit(c)) {
          m_buffer += c;
          return {};
        }
        if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (!m_buffer.empty()) {
            uint32_t port = 0;
            for (char32_t d : m_buffer) {
              port = port * 10 + (d - '0');
              // Tested after each digit, so port can't overflow however many digits there are.
              if (port > 65535) return failure("port out of range");
            }
            auto fallback = default_port(m_url.m_scheme);
            if (fallback && *fallback == port) m_url.m_port.reset();
            else m_url.m_port = static_cast<uint16_t>(port);
            m_buffer.clear();
          }
          m_state = State::PathStart;
          --m_pointer;
          return {};
        }
        return failure("invalid port");
      case State::File:
        m_url.m_host = std::string();
        if (c == '/' || c == '\\') {
          m_state = State::FileSlash;
        } else {
          m_state = State::Path;
          --m_pointer;
        }
        return {};
      case State::FileSlash:
        if (c == '/' || c == '\\') {
          m_state = State::FileHost;
        } else {
          m_state = State::Path;
          --m_pointer;
        }
        return {};
      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --m_pointer;
          std::string buffer = encode_utf8(m_buffer);
          if (is_windows_drive_letter(buffer, false)) {
            // The drive letter becomes the first path segment instead of a host.
            m_path_buffer = buffer;
            m_buffer.clear();
            m_state = State::Path;
          } else if (m_buffer.empty()) {
            m_url.m_host = std::string();
            m_state = State::PathStart;
          } else {
            auto host = TRY(parse_host(m_buffer, false));
            // Compared after parse_host has lowered the case, so "LOCALHOST" is dropped too.
            if (host == "localhost") host.clear();
            m_url.m_host = std::move(host);
            m_buffer.clear();
            m_state = State::PathStart;
          }
          return {};
        }
        m_buffer += c;
        return {};
      case State::PathStart:
        if (special()) {
          m_state = State::Path;
          if (c != '/' && c != '\\') --m_pointer;
        } else if (!m_override && c == '?') {
          m_url.m_query = std::string();
          m_state = State::Query;
        } else if (!m_override && c == '#') {
          m_url.m_fragment = std::string();
          m_state = State::Fragment;
        } else if (c != kEof) {
          m_state = State::Path;
          if (c != '/') --m_pointer;
        } else if (m_override && !m_url.m_host) {
          m_url.m_path.emplace_back();
        }
        return {};
      case State::Path: {
        bool slash = c == '/' || (special() && c == '\\');
        // Under set_pathname "?" and "#" do not end the path; they are encoded as "%3F" and "%23".
        if (c == kEof || slash || (!m_override && (c == '?' || c == '#'))) {
          if (is_double_dot(m_path_buffer)) {
            shorten_path();
            // A path that ends in dots keeps its trailing slash: "/a/b/.." becomes "/a/". When a
            // slash follows, the next segment supplies it.
            if (!slash) m_url.m_path.emplace_back();
          } else if (is_single_dot(m_path_buffer) && !slash) {
            m_url.m_path.emplace_back();
          } else if (!is_single_dot(m_path_buffer)) {
            // Only the first segment of a file path can be a drive letter; "C|" is stored as "C:".
            if (m_url.m_scheme == "file" && m_url.m_path.empty() && is_windows_drive_letter(m_path_buffer, false)) {
              m_path_buffer[1] = ':';
            }
            m_url.m_path.push_back(m_path_buffer);
          }
          m_path_buffer.clear();
          if (c == '?') {
            m_url.m_query = std::string();
            m_state = State::Query;
          } else if (c == '#') {
            m_url.m_fragment = std::string();
            m_state = State::Fragment;
          }
          return {};
        }
        percent_encode(m_path_buffer, c, EncodeSet::Path);
        return {};
      }
      case State::OpaquePath:
        if (c == '?') {
          m_url.m_query = std::string();
          m_state = State::Query;
        } else if (c == '#') {
          m_url.m_fragment = std::string();
          m_state = State::Fragment;
        } else if (c == ' ' && (remaining_starts_with('?') || remaining_starts_with('#'))) {
          // Encoded, so that the space stays in the path when the text is read
          // again without its query and fragment (reading trims trailing spaces).
          *m_url.m_opaque_path += "%20";
        } else if (c != kEof) {
          percent_encode(*m_url.m_opaque_path, c, EncodeSet::C0Control);
        }
        return {};
      case State::Query:
        if (c == kEof || c == '#') {
          // The two sets differ in the apostrophe: "it's" becomes "it%27s" under https and stays
          // as it is under other schemes.
          auto set = special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
          for (char32_t b : m_buffer) percent_encode(*m_url.m_query, b, set);
          m_buffer.clear();
          if (c == '#') {
            m_url.m_fragment = std::string();
            m_state = State::Fragment;
          }
        } else {
          m_buffer += c;
        }
        return {};
      case State::Fragment:
        // Nothing ends a fragment but the end of the input, so a further "#" is kept as text.
        if (c != kEof) percent_encode(*m_url.m_fragment, c, EncodeSet::Fragment);
        return {};
    }
    return {};
  }

  std::u32string m_input;
  Url& m_url;
  State m_state = State::SchemeStart;
  bool m_override = false;
  // Signed, because stepping back from the first character makes it -1 until run raises it.
  std::ptrdiff_t m_pointer = 0;
  // Raw characters of the scheme, authority, host, port or query. Each state that uses it must
  // leave it empty for the next.
  std::u32string m_buffer;
  // The current path segment, already percent-encoded, unlike m_buffer.
  std::string m_path_buffer;
  bool m_at_sign_seen = false;
  bool m_inside_brackets = false;
  // Stays set across several "@" signs, so later text joins the password: "a:b@c@h" gives the
  // password "b%40c".
  bool m_password_token_seen = false;
};

Result<Url> Url::parse(std::string_view input) {
  std::u32string text = decode_utf8_lossy(input);
  // Leading and trailing C0 controls and spaces go, then every tab and newline.
  size_t start = 0;
  size_t end = text.size();
  while (start < end && text[start] <= 0x20) ++start;
  while (end > start && text[end - 1] <= 0x20) --end;
  std::u32string cleaned;
  for (size_t i = start; i < end; ++i) {
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') cleaned += text[i];
  }
  // The parser fills a local Url, so a caller never sees one that failed halfway.
  Url url;
  UrlParser parser(std::move(cleaned), url);
  TRY_VOID(parser.run(State::SchemeStart, false));
  return url;
}

bool Url::is_special() const { return is_special_scheme(m_scheme); }

// An IPv6 host includes its brackets, so the colon before the port can't be confused with those of
// the address.
std::string Url::host_and_port() const {
  std::string out = m_host.value_or("");
  if (m_port) out += ":" + std::to_string(*m_port);
  return out;
}

std::string Url::pathname() const {
  if (m_opaque_path) return *m_opaque_path;
  std::string out;
  // Each segment brings its own leading slash: no segments give "", one empty segment gives "/".
  for (const auto& segment : m_path) out += "/" + segment;
  return out;
}

// A lone "?" gives an empty string here, while href still writes the "?". The same holds for hash
// and "#".
std::string Url::search() const { return (m_query && !m_query->empty()) ? "?" + *m_query : ""; }
std::string Url::hash() const { return (m_fragment && !m_fragment->empty()) ? "#" + *m_fragment : ""; }

std::string Url::href() const {
  std::string out = m_scheme + ":";
  if (m_host) {
    out += "//";
    if (has_credentials()) {
      out += m_username;
      if (!m_password.empty()) out += ":" + m_password;
      out += "@";
    }
    out += *m_host;
    if (m_port) out += ":" + std::to_string(*m_port);
  }
  // Without the "/." a path such as "//b" would be read again as an authority. With scheme "a" and
  // the segments "" and "b", the result is "a:/.//b".
  if (!m_host && !m_opaque_path && m_path.size() > 1 && m_path[0].empty()) out += "/.";
  out += pathname();
  if (m_query) out += "?" + *m_query;
  if (m_fragment) out += "#" + *m_fragment;
  return out;
}

// Replaces the path and keeps the rest of the URL; an opaque path is left unchanged. The old
// segments are cleared first because the parser appends. The scheme and host already set steer how
// the new path is read.
void Url::set_pathname(std::string_view path) {
  if (m_opaque_path) return;
  m_path.clear();
  UrlParser parser(decode_utf8_lossy(path), *this);
  (void)parser.run(State::PathStart, true);  // the path states cannot fail
}

bool is_loopback_host(std::string_view host) {
  // The text is compared exactly, so the host must be in the form parse_host gives: lower case,
  // and IPv6 in brackets and shortened.
  if (host == "localhost" || host == "[::1]") return true;
  // Every address in 127.0.0.0/8, as the parser writes IPv4 hosts.
  if (host.substr(0, 4) != "127.") return false;
  auto parts = split_dots(host);
  if (parts.size() != 4) return false;
  for (auto part : parts) {
    // Sorts out domain names that merely begin like an address, such as "127.0.0.example".
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace larkpen::net
