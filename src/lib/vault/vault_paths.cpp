#include "vault/vault_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <vector>

namespace larkpen {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Splits on both separators, passing over empty components.
std::vector<std::string_view> split_components(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || is_separator(text[i])) {
      if (i > start) parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// The page speaks in the desktop's path rules, whatever system runs the back
// end: a drive ("C:"), a network share ("\\server\share"), a verbatim or
// device prefix ("\\?\", "\\.\") and a leading separator all count.
enum class PrefixKind { None, Drive, Network };
struct PathPrefix {
  PrefixKind kind = PrefixKind::None;
  size_t length = 0;  // bytes taken by the prefix
  bool has_root = false;
};

// Where the component that starts at i ends: at the next separator or the end.
size_t component_end(std::string_view text, size_t i) {
  while (i < text.size() && !is_separator(text[i])) ++i;
  return i;
}

// The length of a verbatim ("\\?\") or device ("\\.\") prefix: "\\?\UNC\server\share",
// "\\?\C:", or "\\?\" or "\\.\" and one component.
size_t verbatim_prefix_length(std::string_view text) {
  size_t at = 4;
  if (at >= text.size()) return text.size();
  if (text[2] == '?' && text.substr(at, 3) == "UNC" && at + 3 < text.size() && is_separator(text[at + 3])) {
    size_t server_end = component_end(text, at + 4);
    return server_end < text.size() ? component_end(text, server_end + 1) : server_end;
  }
  if (text[2] == '?' && at + 1 < text.size() && is_ascii_letter(text[at]) && text[at + 1] == ':') return at + 2;
  return component_end(text, at);
}

PathPrefix parse_prefix(std::string_view text) {
  PathPrefix prefix;
  if (text.size() >= 2 && is_separator(text[0]) && is_separator(text[1])) {
    std::string_view rest = text.substr(2);
    if (rest.size() >= 1 && (rest[0] == '?' || rest[0] == '.') && (rest.size() == 1 || is_separator(rest[1]))) {
      prefix.kind = PrefixKind::Network;
      prefix.length = verbatim_prefix_length(text);
      prefix.has_root = true;
      return prefix;
    }
    size_t server_end = 0;
    while (server_end < rest.size() && !is_separator(rest[server_end])) ++server_end;
    if (server_end > 0 && server_end < rest.size()) {
      size_t share_start = server_end + 1;
      size_t share_end = share_start;
      while (share_end < rest.size() && !is_separator(rest[share_end])) ++share_end;
      if (share_end > share_start) {
        prefix.kind = PrefixKind::Network;
        prefix.length = 2 + share_end;
        prefix.has_root = true;  // a share is always rooted
        return prefix;
      }
    }
    prefix.has_root = true;
    return prefix;
  }
  if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':') {
    prefix.kind = PrefixKind::Drive;
    prefix.length = 2;
    prefix.has_root = text.size() >= 3 && is_separator(text[2]);
    return prefix;
  }
  prefix.has_root = !text.empty() && is_separator(text[0]);
  return prefix;
}

// The last plain component of a name read as a path, like a file-name query:
// whatever prefix it has (a drive, a share, a verbatim path) is passed over.
std::optional<std::string_view> last_component(std::string_view text) {
  PathPrefix prefix = parse_prefix(text);
  auto parts = split_components(text.substr(prefix.length));
  // A "." after the first component is passed over; a leading one is no name.
  while (parts.size() > 1 && parts.back() == ".") parts.pop_back();
  if (parts.empty() || parts.back() == "." || parts.back() == "..") return std::nullopt;
  return parts.back();
}

constexpr std::array<std::string_view, 22> kReservedNames = {
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

bool is_reserved_name(std::string_view stem) {
  return std::any_of(kReservedNames.begin(), kReservedNames.end(),
                     [&](std::string_view reserved) { return equals_ascii_ci(stem, reserved); });
}

void strip_trailing_dots_and_spaces(std::string& text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
}

// Trailing dots and blanks are removed and white space trimmed until neither
// changes anything, so no dot can hide behind white space: "..", a no-break
// space and ".." leave nothing, never "." or "..".
void strip_name_end(std::string& name) {
  for (size_t before = std::string::npos; name.size() != before;) {
    before = name.size();
    strip_trailing_dots_and_spaces(name);
    name = std::string(trim_white_space(name));
  }
}

// The direction marks, embeddings, overrides and isolates (U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069), which can make a name read as another.
std::string remove_bidi_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (i + 2 < text.size() && text[i] == '\xE2') {
      auto second = static_cast<unsigned char>(text[i + 1]);
      auto third = static_cast<unsigned char>(text[i + 2]);
      bool bidi = (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) ||
                  (second == 0x81 && third >= 0xA6 && third <= 0xA9);
      if (bidi) {
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Leading dots and the white space they uncover, until neither is left.
void strip_leading_dots(std::string& name) {
  for (size_t before = std::string::npos; name.size() != before;) {
    before = name.size();
    name.erase(0, std::min(name.find_first_not_of('.'), name.size()));
    name = std::string(trim_white_space_start(name));
  }
}

std::string clean_stem(std::string_view title, bool note) {
  std::string name = replace_forbidden_name_chars(trim_white_space(title));
  strip_name_end(name);
  if (ends_with_ascii_ci(name, ".md")) {
    name.resize(name.size() - 3);
    strip_trailing_dots_and_spaces(name);
  }
  if (note) strip_leading_dots(name);
  if (name.empty()) name = "Untitled";
  if (is_reserved_name(name)) name += " note";
  return name;
}

}  // namespace

Result<std::filesystem::path> resolve_vault_path(const std::filesystem::path& root, std::string_view relative) {
  if (is_blank(relative)) return make_error(std::string(kInvalidRelativePath));
  PathPrefix prefix = parse_prefix(relative);
  if (prefix.kind != PrefixKind::None && prefix.has_root) return make_error(std::string(kInvalidRelativePath));
  if (prefix.kind != PrefixKind::None || prefix.has_root) return make_error(std::string(kPathLeavesVault));
  auto parts = split_components(relative);
  std::filesystem::path joined = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "..") return make_error(std::string(kPathLeavesVault));
    if (parts[i] == ".") {
      if (i == 0) return make_error(std::string(kPathLeavesVault));
      continue;
    }
    joined /= std::string(parts[i]);
  }
  return joined;
}

bool is_addressable_name(std::string_view name, bool top_level) {
  // resolve_vault_path's rules for one component: it must be neither split,
  // passed over nor refused, so that it names exactly this entry.
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string_view::npos) {
    return false;
  }
  return !top_level || (!is_blank(name) && parse_prefix(name).kind == PrefixKind::None);
}

Error missing_folder_error(const std::filesystem::path& root, std::string_view otherwise) {
  auto info = metadata(root);
  return make_error(std::string(info.ok() && S_ISDIR(info->st_mode) ? otherwise : kVaultFolderGone));
}

Result<std::filesystem::path> resolve_existing_entry(const std::filesystem::path& root, std::string_view relative) {
  auto joined = TRY(resolve_vault_path(root, relative));
  auto canonical = canonicalize(joined);
  if (!canonical.ok()) return missing_folder_error(root, kTargetMissing);
  if (!path_starts_with(*canonical, root) || *canonical == root) return make_error(std::string(kPathLeavesOrIsRoot));
  return std::move(canonical).value();
}

Result<std::string> validate_entry_name(std::string_view name) {
  std::string_view trimmed = trim_white_space(name);
  if (trimmed.empty() || trimmed.find_first_of("/\\") != std::string_view::npos || trimmed.front() == '.') {
    return make_error(std::string(kInvalidEntryName));
  }
  return std::string(trimmed);
}

std::string replace_forbidden_name_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) != std::string_view::npos) {
      out += '-';
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080 to U+009F, the C1 controls.
      out += '-';
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string sanitize_file_name(std::string_view title) { return clean_stem(title, false); }

std::string note_file_stem(std::string_view title) { return clean_stem(title, true); }

NameParts split_name(std::string_view name) {
  NameParts parts;
  auto last = last_component(name);
  if (!last) return parts;
  size_t dot = last->rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    parts.stem = std::string(*last);
  } else {
    parts.stem = std::string(last->substr(0, dot));
    parts.extension = std::string(last->substr(dot + 1));
  }
  return parts;
}

std::string attachment_extension_chars(std::string_view text, size_t limit) {
  std::string kept;
  for (char c : text) {
    if (kept.size() >= limit) break;
    if (is_ascii_letter(c) || is_ascii_digit(c)) kept += c;
  }
  return kept;
}

std::string sanitize_attachment_name(std::string_view name) {
  // Names come from outside (a dropped file, a paste): direction marks could
  // make "invoice\u202efdp.exe" read as a PDF, and a leading dot would hide
  // the file from the attachment list, which could then not delete it.
  NameParts parts = split_name(remove_bidi_controls(name));
  std::string base = note_file_stem(parts.stem ? *parts.stem : std::string("Attachment"));
  std::string kept = attachment_extension_chars(parts.extension ? *parts.extension : std::string(), 12);
  return kept.empty() ? base : base + "." + kept;
}

std::string note_name_candidate(std::string_view stem, int index) {
  if (index == 0) return std::string(stem) + ".md";
  return std::string(stem) + " " + std::to_string(index) + ".md";
}

std::string attachment_name_candidate(std::string_view sanitized_name, int index) {
  if (index == 0) return std::string(sanitized_name);
  NameParts parts = split_name(sanitized_name);
  std::string stem = parts.stem ? *parts.stem : std::string("Attachment");
  std::string numbered = stem + " " + std::to_string(index);
  if (parts.extension) numbered += "." + *parts.extension;
  return numbered;
}

bool is_markdown_name(std::string_view file_name) {
  if (file_name == "." || file_name == "..") return false;
  size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view extension = file_name.substr(dot + 1);
  return is_valid_utf8(extension) && equals_ascii_ci(extension, "md");
}

bool is_markdown_path(const std::filesystem::path& path) { return is_markdown_name(path.filename().native()); }

bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& prefix) {
  auto p = path.begin();
  for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
    if (q->empty()) continue;  // a trailing separator of the prefix
    if (p == path.end() || *p != *q) return false;
  }
  return true;
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::string answered_path(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto p = path.begin();
  for (auto q = root.begin(); q != root.end() && p != path.end(); ++q) {
    if (q->empty()) continue;
    ++p;
  }
  std::string out;
  for (; p != path.end(); ++p) {
    if (p->empty()) continue;
    if (!out.empty()) out += '/';
    out += lossy_utf8(p->native());
  }
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

Result<uint64_t> time_ms(int64_t seconds, int64_t nanoseconds) {
  if (seconds < 0) return make_error("second time provided was later than self");
  return static_cast<uint64_t>(seconds) * 1000 + static_cast<uint64_t>(nanoseconds) / 1000000;
}

Result<uint64_t> modified_time_ms(const std::filesystem::path& path) {
  auto info = TRY(metadata(path));
  return time_ms(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

bool compare_names_ci(std::string_view a, std::string_view b) { return to_lower_full(a) < to_lower_full(b); }

std::string walk_error_text(const std::optional<std::filesystem::path>& path, const Error& io_error) {
  if (!path) return io_error.message;
  return "IO error for operation on " + path_text(*path) + ": " + io_error.message;
}

}  // namespace larkpen
