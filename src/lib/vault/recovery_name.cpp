// The recovery file name: a SipHash-1-3 (zero keys) of the vault root as a
// path and the note path as text. Copies stored by earlier runs are found only
// under the same name, so this byte encoding must never change.
#include "vault/recovery_copies.h"

#include <cstdint>
#include <optional>

#include "base/siphash.h"

namespace larkpen {

namespace {

// Eight bytes, lowest first, whatever the machine's own byte order: 258 goes out as 02 01 and six
// zero bytes.
void append_u64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The length goes before the text so that neighbouring fields cannot run together: server "ab"
// with share "c" gives other bytes than "a" with "bc".
void append_field(std::string& out, std::string_view field) {
  append_u64(out, field.size());
  out.append(field);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The text up to the next byte that `stop` accepts, or to the end.
template <typename Stop>
std::string_view take_until(std::string_view s, Stop stop) {
  size_t i = 0;
  while (i < s.size() && !stop(s[i])) ++i;
  return s.substr(0, i);
}

// `length` is how many bytes of the root the component scan skips; `verbatim` makes that scan
// split on "\" only and keep "." components.
struct Prefix {
  size_t length;
  bool verbatim;
};

// Recognises a leading Windows prefix, appending its kind and fields.
std::optional<Prefix> encode_prefix(std::string_view path, std::string& out) {
  auto backslash = [](char c) { return c == '\\'; };
  if (path.starts_with("\\\\?\\")) {
    std::string_view rest = path.substr(4);
    // The first eight bytes are matched with "/" taken as "\".
    if (rest.size() >= 4 && rest.substr(0, 3) == "UNC" && is_separator(rest[3])) {
      std::string_view after = rest.substr(4);
      std::string_view server = take_until(after, backslash);
      std::string_view share;
      // Eight bytes for "\\?\UNC\", then the names: "\\?\UNC\srv\docs\a" gives 8 + 3 + 1 + 4 = 16.
      // An empty share adds no length but is still written as a zero-length field.
      size_t length = 8 + server.size();
      if (server.size() < after.size()) {
        share = take_until(after.substr(server.size() + 1), backslash);
        if (!share.empty()) length += 1 + share.size();
      }
      append_u64(out, 1);
      append_field(out, server);
      append_field(out, share);
      return Prefix{length, true};
    }
    if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':' && (rest.size() == 2 || is_separator(rest[2]))) {
      append_u64(out, 2);
      // The drive letter is hashed in upper case, so "c:" and "C:" find the same copy. Server and
      // share names keep their case.
      out.push_back(upper_ascii(rest[0]));
      return Prefix{6, true};
    }
    std::string_view name = take_until(rest, backslash);
    append_u64(out, 0);
    append_field(out, name);
    return Prefix{4 + name.size(), true};
  }
  // Tested before the network share, which would otherwise take the "." for a server name.
  if (path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) && path[2] == '.' && is_separator(path[3])) {
    std::string_view name = take_until(path.substr(4), is_separator);
    append_u64(out, 3);
    append_field(out, name);
    return Prefix{4 + name.size(), false};
  }
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    std::string_view server = take_until(path.substr(2), is_separator);
    size_t after_server = 2 + server.size();
    if (!server.empty() && after_server < path.size()) {
      std::string_view share = take_until(path.substr(after_server + 1), is_separator);
      if (!share.empty()) {
        append_u64(out, 4);
        append_field(out, server);
        append_field(out, share);
        return Prefix{after_server + 1 + share.size(), false};
      }
    }
    // The kind is written only once both server and share are known to be non-empty, so a root
    // without a prefix leaves `out` untouched.
    return std::nullopt;
  }
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
    append_u64(out, 5);
    out.push_back(upper_ascii(path[0]));
    return Prefix{2, false};
  }
  return std::nullopt;
}

uint64_t rotate_right(uint64_t v, int bits) { return (v >> bits) | (v << (64 - bits)); }

}  // namespace

std::string recovery_hash_input(std::string_view root, std::string_view note_path) {
  std::string s;
  auto prefix = encode_prefix(root, s);
  size_t start = prefix ? prefix->length : 0;
  bool verbatim = prefix && prefix->verbatim;
  auto separates = [verbatim](char c) { return verbatim ? c == '\\' : is_separator(c); };
  uint64_t counter = 0;
  auto append_component = [&](size_t from, size_t to) {
    // Doubled and trailing separators give empty spans, which change neither the text nor the
    // counter: "/a//b/" hashes like "/a/b".
    if (to <= from) return;
    s.append(root.substr(from, to - from));
    // Components are joined without separators, so the counter records where they were split.
    // "/ab/c" and "/a/bc" both append "abc", but their counters end as 0x6000000000000000 and
    // 0x9000000000000000.
    counter = rotate_right(counter + (to - from), 2);
  };
  size_t component_start = start;
  for (size_t i = start; i < root.size(); ++i) {
    if (!separates(root[i])) continue;
    append_component(component_start, i);
    component_start = i + 1;
    // A "." component right after a separator is passed over.
    if (!verbatim && component_start < root.size() && root[component_start] == '.' &&
        (component_start + 1 == root.size() || is_separator(root[component_start + 1]))) {
      // Starting after the dot leaves an empty span, so "/a/./b" hashes like "/a/b". A "." that
      // opens the root, as in "./a", has no separator before it and is kept.
      component_start += 1;
    }
  }
  append_component(component_start, root.size());
  append_u64(s, counter);
  // The note path goes in byte for byte: unlike in the root, "/" and "\" give different names
  // here.
  s.append(note_path);
  s.push_back(static_cast<char>(0xff));
  return s;
}

std::string recovery_file_name(std::string_view root, std::string_view note_path) {
  uint64_t hash = siphash13(0, 0, recovery_hash_input(root, note_path));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name(16, '0');
  // Filled from the last digit back, four bits at a time, so small hashes keep their leading
  // zeros: 0x2a becomes fourteen zeros and "2a".
  for (int i = 15; i >= 0; --i) {
    name[static_cast<size_t>(i)] = kHex[hash & 0xf];
    hash >>= 4;
  }
  return name + ".json";
}

}  // namespace larkpen
