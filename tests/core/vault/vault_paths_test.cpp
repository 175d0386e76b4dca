/*
 * Checks how vault-relative paths, entry names and file names are accepted, cleaned or refused,
 * mostly through tables of inputs and exact answers. In tables for calls that can fail, the second
 * column holds either the value or the error message, so one string comparison covers both
 * outcomes. Most tests use text alone with made-up roots; those for existing entries and
 * modification times build real files in a temporary folder. No test depends on another, so they
 * can run in any order.
 */
#include "vault/vault_paths.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <vector>

#include "support/test_app.h"
#include "support/vault_sandbox.h"

namespace larkpen {
namespace {

namespace fs = std::filesystem;

// Two refusals are told apart. A path with a root but no complete drive or server, such as "/a" or
// "C:a", counts as leaving the vault, while a complete absolute one such as "C:\a" or
// "\\server\share\x", or a blank one, is not a relative path at all.
TEST(VaultPaths, ResolveVaultPath) {
  const fs::path root = "/srv/Notes";
  // An inner "." and doubled or trailing slashes vanish, but a leading "." is refused: "a/./b.md"
  // passes, "./a.md" does not. Only a single letter before a colon reads as a drive, so "ab:c" is
  // an ordinary folder.
  struct Case {
    std::string relative;
    std::string expected;  // the joined path, or the error
  } cases[] = {
      {"Plans/Week.md", "/srv/Notes/Plans/Week.md"},
      {"Plans\\Week.md", "/srv/Notes/Plans/Week.md"},
      {"a/./b.md", "/srv/Notes/a/b.md"},
      {"a//b.md/", "/srv/Notes/a/b.md"},
      {"a/b.md ", "/srv/Notes/a/b.md "},
      {" a.md", "/srv/Notes/ a.md"},
      {"ab:c/d.md", "/srv/Notes/ab:c/d.md"},
      {"a:b/c.md", "路径不能离开 Vault"},  // a drive-relative path
      {"./a.md", "路径不能离开 Vault"},
      {".", "路径不能离开 Vault"},
      {"../x", "路径不能离开 Vault"},
      {"a/../b", "路径不能离开 Vault"},
      {"a/..", "路径不能离开 Vault"},
      {"/a", "路径不能离开 Vault"},
      {"\\a", "路径不能离开 Vault"},
      {"C:a", "路径不能离开 Vault"},
      {"\\\\server", "路径不能离开 Vault"},
      {"C:\\a", "无效的相对路径"},
      {"c:/a", "无效的相对路径"},
      {"\\\\server\\share\\x", "无效的相对路径"},
      {"//server/share/x", "无效的相对路径"},
      {"\\\\?\\C:\\x", "无效的相对路径"},
      {"\\\\.\\COM1", "无效的相对路径"},
      {"", "无效的相对路径"},
      {"   ", "无效的相对路径"},
      {"\u3000", "无效的相对路径"},
  };
  for (const auto& c : cases) {
    auto result = resolve_vault_path(root, c.relative);
    // The brackets make leading and trailing spaces of the input visible in a failure.
    EXPECT_EQ(result.ok() ? result->string() : result.error().message, c.expected) << "[" << c.relative << "]";
  }
}

// A name is addressable exactly when the path rules read it back as the one
// component naming it, at the top of the vault or below a folder.
TEST(VaultPaths, AddressableNamesAreThoseThePathRulesReadBack) {
  const fs::path root = "/v";
  const char* names[] = {"a.md", "a:b.md", "Q:", "ab:c", "1:x", "a\\b.md", " ", "\u3000", " lead.md", "trail ",
                         ".", "..", "...", ".hidden", "C:", "c:x", "中文", "x\\", "a/b", ""};
  for (const char* name : names) {
    // The "f/" prefix moves the name away from the start of the path, the one place where "a:" is
    // read as a drive.
    for (bool top_level : {true, false}) {
      std::string relative = top_level ? std::string(name) : "f/" + std::string(name);
      fs::path expected = top_level ? root / name : root / "f" / name;
      auto joined = resolve_vault_path(root, relative);
      // The last check rejects "a/b": it joins to the expected path, but its last component is
      // only "b", so it names two components.
      bool reads_back = joined.ok() && *joined == expected && joined->filename() == name;
      EXPECT_EQ(is_addressable_name(name, top_level), reads_back) << "[" << name << "] top level " << top_level;
    }
  }
  // The loop only compares the two functions with each other; these fixed answers also catch both
  // being wrong in the same way.
  EXPECT_FALSE(is_addressable_name("a:b.md", true));
  EXPECT_TRUE(is_addressable_name("a:b.md", false));
  EXPECT_FALSE(is_addressable_name("x\\y.md", false));
}

TEST(VaultPaths, ResolveExistingEntry) {
  testing::TempDir dir;
  // Expected paths are built on the resolved folder, so they hold even where the temporary folder
  // is itself reached through a link.
  fs::path sandbox = fs::canonical(dir.path());
  fs::path root = sandbox / "vault";
  fs::create_directories(root / "a");
  fs::create_directories(sandbox / "elsewhere");
  testing::write_text(root / "a" / "n.md", "x");
  // One link leads outside the vault and the other back to its root. Neither target lies below the
  // root, so both are refused with the same message.
  fs::create_directory_symlink(sandbox / "elsewhere", root / "out");
  fs::create_directory_symlink(root, root / "self");
  fs::create_symlink(root / "gone.md", root / "dangling.md");
  // "a/.." exists on disk, yet it gets the message of resolve_vault_path: the text rules apply
  // before links are looked at.
  struct Case {
    std::string relative, expected;
  } cases[] = {
      {"a/n.md", (root / "a" / "n.md").string()},
      {"a\\n.md", (root / "a" / "n.md").string()},
      {"missing.md", "目标不存在"},
      {"dangling.md", "目标不存在"},
      {"out", "路径不能离开或覆盖 Vault 根目录"},
      {"self", "路径不能离开或覆盖 Vault 根目录"},
      {"a/..", "路径不能离开 Vault"},
  };
  for (const auto& c : cases) {
    auto result = resolve_existing_entry(root, c.relative);
    EXPECT_EQ(result.ok() ? result->string() : result.error().message, c.expected) << c.relative;
  }
}

TEST(VaultPaths, ComponentPrefixIsNotTextPrefix) {
  EXPECT_TRUE(path_starts_with("/v/a/b", "/v/a"));
  EXPECT_TRUE(path_starts_with("/v/a", "/v/a"));
  // "/v/a" is a prefix of this text, but "ab" is a different component from "a".
  EXPECT_FALSE(path_starts_with("/v/ab", "/v/a"));
  EXPECT_FALSE(path_starts_with("/v", "/v/a"));
  EXPECT_EQ(answered_path("/v", "/v/Plans/Week.md"), "Plans/Week.md");
  // The root already ends in its slash here. Cutting its length plus one for a separator would
  // leave "eek.md".
  EXPECT_EQ(answered_path("/", "/Week.md"), "Week.md");
  EXPECT_EQ(answered_path("/v", "/v/odd\\name.md"), "odd/name.md");
  // The byte FF can't occur in UTF-8, so it is replaced to keep the answer valid text.
  EXPECT_EQ(answered_path("/v", "/v/bad\xFF.md"), "bad\uFFFD.md");
}

// White space is trimmed before the checks, U+3000 included, which is why "  .x" fails for its
// leading dot. "…" is one character, not three dots, and passes. Unlike the sanitizing functions,
// this one refuses a bad name instead of repairing it.
TEST(VaultPaths, ValidateEntryName) {
  struct Case {
    std::string name, expected;
  } cases[] = {
      {"  New folder  ", "New folder"}, {"a.b", "a.b"}, {"…", "…"}, {"\u3000x\u3000", "x"},
      {".hidden", "名称不能为空、包含路径分隔符或以点开头"},
      {"..", "名称不能为空、包含路径分隔符或以点开头"},
      {"a/b", "名称不能为空、包含路径分隔符或以点开头"},
      {"a\\b", "名称不能为空、包含路径分隔符或以点开头"},
      {"   ", "名称不能为空、包含路径分隔符或以点开头"},
      {"", "名称不能为空、包含路径分隔符或以点开头"},
      {"  .x", "名称不能为空、包含路径分隔符或以点开头"},
  };
  for (const auto& c : cases) {
    auto result = validate_entry_name(c.name);
    EXPECT_EQ(result.ok() ? *result : result.error().message, c.expected) << c.name;
  }
}

// One ".md" goes first, in either case, so "Week.md.md" keeps its inner one and "notes .md" then
// loses the space that has become its end. Each forbidden or control character becomes one dash.
// The device name check sees the stem without its suffix: "con.md" becomes "con", then "con note".
TEST(VaultPaths, SanitizeFileName) {
  struct Case {
    std::string title, expected;
  } cases[] = {
      {"  Plan: later?  ", "Plan- later-"},
      {"Week.MD", "Week"},
      {"Week.md.md", "Week.md"},
      {"...", "Untitled"},
      {"", "Untitled"},
      {"a/b", "a-b"},
      {"CON", "CON note"},
      {"con.md", "con note"},
      {"LPT1", "LPT1 note"},
      {"com0", "com0"},
      {"a\tb", "a-b"},
      {"???", "---"},
      {"x\u0085y", "x-y"},
      {"name. . ", "name"},
      {"notes .md", "notes"},
      {"\"*<>|", "-----"},
      {"中文标题", "中文标题"},
      // Dots and white space are cleaned until neither is left at the end,
      // so no name comes out as "." or "..".
      {"..\u00A0..", "Untitled"},
      {".\u00A0.", "Untitled"},
      {"a.\u00A0", "a"},
      {"..\u3000 . \u00A0", "Untitled"},
      {"x..\u00A0..", "x"},
      {".env", ".env"},  // the name rule itself keeps a leading dot
  };
  for (const auto& c : cases) {
    std::string stem = sanitize_file_name(c.title);
    EXPECT_EQ(stem, c.expected) << c.title;
    EXPECT_TRUE(stem != "." && stem != "..") << c.title;
  }
}

// A note's stem also loses its leading dots: a dot-named note is never listed.
TEST(VaultPaths, NoteFileStem) {
  // ".md" gives "Untitled" rather than "md", so the suffix goes before the leading dots. The
  // device name check comes after them, as ".con" shows.
  struct Case {
    std::string title, expected;
  } cases[] = {
      {"Plan", "Plan"},
      {".hidden", "hidden"},
      {"...notes", "notes"},
      {". \u00A0.x", "x"},
      {".md", "Untitled"},
      {"..", "Untitled"},
      {"..\u00A0..", "Untitled"},
      {".con", "con note"},
      {"a.b", "a.b"},
      {"  .Week.MD  ", "Week"},
  };
  for (const auto& c : cases) EXPECT_EQ(note_file_stem(c.title), c.expected) << c.title;
}

TEST(VaultPaths, SanitizeAttachmentName) {
  // Stem and extension are cleaned apart: an extension keeps its letters and digits, at most 12 of
  // them, so "t x-t" becomes "txt". A dot at the very start begins no extension, so ".bashrc"
  // becomes "bashrc", but after a U+3000 the same dot does, leaving an empty stem and
  // "Untitled.bashrc".
  struct Case {
    // "Attachment" stands in when the path has no file component, as with a bare share or "..".
    // "Untitled" stands in when there is one but its stem cleans away to nothing.
    std::string name, expected;
  } cases[] = {
      {"Screen Shot 1.PNG", "Screen Shot 1.PNG"},
      {"report.tar.gz", "report.tar.gz"},
      {"notes.t x-t", "notes.txt"},
      {"data.abcdefghijklmnop", "data.abcdefghijkl"},
      {"Q3 plan?.pdf", "Q3 plan-.pdf"},
      {"..png", "Untitled.png"},
      {"..", "Attachment"},
      {"", "Attachment"},
      {"ARCHIVE.TAR.GZ", "ARCHIVE.TAR.GZ"},
      // A dot-named file would be hidden from the list that deletes it.
      {".env", "env"},
      {".bashrc", "bashrc"},
      {" \u3000.hidden.txt", "hidden.txt"},
      {"\u3000.bashrc", "Untitled.bashrc"},
      {".config.json", "config.json"},
      {".", "Attachment"},
      {". .png", "Untitled.png"},
      // Direction controls are removed before the extension is taken.
      {"invoice\u202Efdp.exe", "invoicefdp.exe"},
      {"a\u200Eb\u200Fc\u202Ad\u202Be\u202Cf\u202Dg.png", "abcdefg.png"},
      {"x\u2066y\u2067z\u2068w\u2069.txt", "xyzw.txt"},
      {"\u202E.bashrc", "bashrc"},
      {"photo.p\u202Eng", "photo.png"},
      // Neighbouring characters stay.
      {"a\u200Db\u2065c\u202Fd.pdf", "a\u200Db\u2065c\u202Fd.pdf"},
      {"C:\\Users\\me\\photo.jpg", "photo.jpg"},
      {"dir/sub/photo.jpg", "photo.jpg"},
      {"con.txt", "con note.txt"},
      // Network and verbatim paths: the last component.
      {"\\\\server\\share\\x.png", "x.png"},
      {"//server/share/x.png", "x.png"},
      {"\\\\?\\C:\\x.png", "x.png"},
      {"\\\\?\\UNC\\server\\share\\dir\\x.png", "x.png"},
      {"\\\\.\\pipe\\x.png", "x.png"},
      {"\\\\server\\share", "Attachment"},
      {"\\\\?\\C:\\", "Attachment"},
      {"\\\\.\\COM1", "Attachment"},
      {"C:x.png", "x.png"},
      // Never "." or "..".
      {"..\u00A0..", "Untitled"},
      {"..\u00A0..png", "Untitled.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_attachment_name(c.name), c.expected) << c.name;
}

// Number 0 is the plain name, so a caller counting up from 0 tries the wanted name first.
TEST(VaultPaths, UniqueNameSequences) {
  EXPECT_EQ(note_name_candidate("Plan", 0), "Plan.md");
  EXPECT_EQ(note_name_candidate("Plan", 1), "Plan 1.md");
  EXPECT_EQ(note_name_candidate("Plan", 10), "Plan 10.md");
  EXPECT_EQ(note_name_candidate("Plan", 9999), "Plan 9999.md");
  EXPECT_EQ(attachment_name_candidate("photo.png", 0), "photo.png");
  EXPECT_EQ(attachment_name_candidate("photo.png", 2), "photo 2.png");
  // The number goes before the last extension only; a name like ".env" has none, so there it goes
  // at the end.
  EXPECT_EQ(attachment_name_candidate("report.tar.gz", 1), "report.tar 1.gz");
  EXPECT_EQ(attachment_name_candidate("README", 1), "README 1");
  EXPECT_EQ(attachment_name_candidate(".env", 1), ".env 1");
  // Candidates run from 0 to 9999, which makes "Plan 9999.md" the last one.
  EXPECT_EQ(kUniqueNameCandidates, 10000);
}

TEST(VaultPaths, MarkdownNames) {
  for (const char* name : {"Plan.md", "Plan.MD", "a.tar.md", "x.mD"}) EXPECT_TRUE(is_markdown_name(name)) << name;
  // ".md" has no stem before its dot, so it is a hidden name without an extension.
  for (const char* name : {".md", "Plan.md.txt", "Plan", "Plan.", "md"}) EXPECT_FALSE(is_markdown_name(name)) << name;
}

TEST(VaultPaths, CompareNamesCaseInsensitivelyAndStably) {
  std::vector<std::string> names = {"cherry", "b", "Banana", "apple", "B", "a b", "a"};
  std::stable_sort(names.begin(), names.end(), compare_names_ci);
  // "b" stays before "B" because they compare equal and the stable sort keeps their input order.
  // "a b" precedes "apple" because a space sorts before letters.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "a b", "apple", "b", "B", "Banana", "cherry"}));
  // Neither may come before the other: std::stable_sort needs equal names to compare false both
  // ways.
  EXPECT_FALSE(compare_names_ci("B", "b"));
  EXPECT_FALSE(compare_names_ci("b", "B"));
  EXPECT_TRUE(compare_names_ci("İ", "j"));  // i + U+0307 sorts after i, before j
}

TEST(VaultPaths, ModifiedTimeMs) {
  testing::TempDir dir;
  fs::path file = dir.path() / "t.md";
  testing::write_text(file, "x");
  // The first entry is the access time, the second the modification time. Their different
  // fractions show which one is read, and 987.654321 ms must be cut to 987, not rounded to 988.
  timespec times[2] = {{1700000000, 123456789}, {1700000000, 987654321}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(*modified_time_ms(file), 1700000000987u);
  // Five seconds before 1970 has no unsigned millisecond count, so it must come back as an error,
  // not as a huge number.
  timespec before_epoch[2] = {{-5, 0}, {-5, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), before_epoch, 0), 0);
  EXPECT_EQ(modified_time_ms(file).error().message, "second time provided was later than self");
  EXPECT_EQ(modified_time_ms(dir.path() / "missing.md").error().message, "No such file or directory (os error 2)");
}

TEST(VaultPaths, ErrorTexts) {
  EXPECT_EQ(io_error_text(13), "Permission denied (os error 13)");
  // With a path the text names it before the cause; without one, only the cause is left.
  EXPECT_EQ(walk_error_text(fs::path("/v/a"), io_error(2)),
            "IO error for operation on /v/a: No such file or directory (os error 2)");
  EXPECT_EQ(walk_error_text(std::nullopt, io_error(2)), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace larkpen
