#include "app/opener_scope.h"

#include <algorithm>
#include <array>

#include "net/url.h"
#include "text/text.h"

namespace larkpen {

namespace {

constexpr std::array<std::string_view, 4> kOpenerSchemes{"http://", "https://", "mailto:", "tel:"};

// Mail programs read more fields than these (some attach a named local file).
constexpr std::array<std::string_view, 5> kMailFields{"to", "cc", "bcc", "subject", "body"};

Error not_allowed(std::string_view url) { return make_error("Not allowed to open url " + std::string(url)); }

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The URL parser drops tabs and line breaks and trims blanks and controls,
// so such text would open as an address other than the one checked.
bool is_plain_text(std::string_view url) {
  for (size_t i = 0; i < url.size();) {
    char32_t c = decode_utf8_next(url, i);
    if (c == kInvalidCodePoint || is_control(c) || is_white_space(c)) return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    int high = text[i] == '%' && i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    int low = high >= 0 ? hex_value(text[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// "mailto:" with the recipients, then the allowed fields in their order,
// each under its plain lower-case name. The fragment is dropped too.
std::string mail_address(const net::Url& url) {
  std::string out = "mailto:" + url.pathname();
  const std::string fields = url.query().value_or("");
  std::string_view query = fields;
  char separator = '?';
  while (!query.empty()) {
    size_t end = std::min(query.find('&'), query.size());
    std::string_view field = query.substr(0, end);
    query.remove_prefix(std::min(end + 1, query.size()));
    size_t equals = field.find('=');
    std::string name = ascii_lowercase(percent_decode(field.substr(0, equals)));
    if (std::find(kMailFields.begin(), kMailFields.end(), name) == kMailFields.end()) continue;
    out += separator;
    out += name;
    if (equals != std::string_view::npos) out += field.substr(equals);
    separator = '&';
  }
  return out;
}

class ScopedOpener final : public platform::Opener {
 public:
  explicit ScopedOpener(std::unique_ptr<platform::Opener> inner) : m_inner(std::move(inner)) {}
  Result<void> open_url(const std::string& url) override { return m_inner->open_url(TRY(opener_address(url))); }

 private:
  std::unique_ptr<platform::Opener> m_inner;
};

}  // namespace

Result<std::string> opener_address(std::string_view url) {
  bool in_scope = std::any_of(kOpenerSchemes.begin(), kOpenerSchemes.end(),
                              [&](std::string_view scheme) { return url.starts_with(scheme); });
  if (!in_scope || !is_plain_text(url)) return not_allowed(url);
  auto parsed = net::Url::parse(url);
  if (!parsed.ok()) return not_allowed(url);
  if (parsed->scheme() == "mailto") return mail_address(*parsed);
  return parsed->href();
}

Result<void> check_opener_scope(std::string_view url) {
  TRY(opener_address(url));
  return {};
}

std::unique_ptr<platform::Opener> scoped_opener(std::unique_ptr<platform::Opener> inner) {
  if (!inner) return inner;
  return std::make_unique<ScopedOpener>(std::move(inner));
}

}  // namespace larkpen
