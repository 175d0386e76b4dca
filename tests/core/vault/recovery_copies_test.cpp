#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "vault/recovery_copies.h"
#include "vault/vault_selection.h"
#include "support/vault_fixture.h"

namespace larkpen {
namespace {

using testing::read_text;
using testing::args;
using testing::VaultFixture;

TEST(RecoveryName, FixedVectors) {
  EXPECT_EQ(recovery_file_name("\\\\?\\C:\\Notes", "a.md"), "f36d88fc98bad8f6.json");
  EXPECT_EQ(recovery_file_name("\\\\?\\C:\\Users\\Public\\Vault", "Daily/2024-01-02.md"), "8536937da8ae1e2e.json");
  EXPECT_EQ(recovery_file_name("\\\\?\\UNC\\server\\share\\Vault", "a.md"), "cc82fb334a2a5ca6.json");
}

TEST(RecoveryName, HashedBytesOfTheExample) {
  std::string expected("\x02\0\0\0\0\0\0\0" "C" "Notes" "\x01\0\0\0\0\0\0\x40" "a.md" "\xff", 27);
  EXPECT_EQ(recovery_hash_input("\\\\?\\C:\\Notes", "a.md"), expected);
}

struct EquivalentRoots {
  const char* a;
  const char* b;
  bool same;
};

TEST(RecoveryName, RootComponentRules) {
  const EquivalentRoots cases[] = {
      {"/home/u/Vault", "/home/u//Vault/", true},        // empty components pass over
      {"/home/u/Vault", "/home/./u/Vault/.", true},      // "." after a separator passes over
      {"/home/u/Vault", "\\home\\u\\Vault", true},       // both slashes separate without a verbatim prefix
      {"/home/u/Vault", "/home/uVault", false},          // the counter tells the cut apart
      {"/home/u/Vault", "/home/u/vault", false},         // letter case counts
      {"\\\\?\\C:\\a\\b", "\\\\?\\c:\\a\\b", true},      // the drive letter is upper-cased
      {"\\\\?\\C:\\a/b", "\\\\?\\C:\\a\\b", false},      // a verbatim path separates at "\" only
      {"\\\\?\\C:\\a\\.\\b", "\\\\?\\C:\\a\\b", false},  // and keeps its "." components
      {"C:\\a", "c:/a", true},                           // a plain drive prefix
      {"\\\\server\\share\\x", "//server/share/x", true},  // a UNC share either way
      {"\\\\.\\pipe\\x", "//./pipe/x", true},            // a device
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recovery_file_name(c.a, "n.md") == recovery_file_name(c.b, "n.md"), c.same) << c.a << " vs " << c.b;
  }
  // The note path is hashed exactly as received.
  EXPECT_NE(recovery_file_name("/v", "a/b.md"), recovery_file_name("/v", "a\\b.md"));
  EXPECT_NE(recovery_file_name("/v", "a.md"), recovery_file_name("/v", " a.md"));
}

class Recovery : public ::testing::Test {
 protected:
  std::filesystem::path recovery_folder() { return *v.app().app_data_dir() / "recovery"; }
  std::filesystem::path file_of(const std::filesystem::path& root, std::string_view path) {
    return recovery_folder() / recovery_file_name(root.native(), path);
  }
  std::string save(std::string_view path, std::string_view content) {
    return v.run("save_recovery_backup", args({{"path", path}, {"content", content}})).text;
  }
  std::string clear(std::string_view path) { return v.run("clear_recovery_backup", args({{"path", path}})).text; }
  std::vector<RecoveryBackup> list() {
    auto answer = v.run("list_recovery_backups");
    EXPECT_TRUE(answer.ok) << answer.text;
    auto records = json::read<std::vector<RecoveryBackup>>(answer.text);
    EXPECT_TRUE(records.ok()) << answer.text;
    return records.ok() ? std::move(records).value() : std::vector<RecoveryBackup>{};
  }
  VaultFixture v;
};

TEST_F(Recovery, SaveWritesOneCompactRecordPerNote) {
  EXPECT_EQ(save("Daily/a.md", "first"), "null");
  EXPECT_EQ(save("Daily/a.md", "second \"quoted\"\n"), "null");
  auto files = std::distance(std::filesystem::directory_iterator(recovery_folder()), {});
  EXPECT_EQ(files, 1);
  auto record = json::read<StoredRecoveryBackup>(read_text(file_of(v.root(), "Daily/a.md")));
  ASSERT_TRUE(record.ok());
  EXPECT_EQ(record->content, "second \"quoted\"\n");
  EXPECT_EQ(read_text(file_of(v.root(), "Daily/a.md")),
            "{\"vaultPath\":" + json::to_json(v.root().string()) +
                ",\"path\":\"Daily/a.md\",\"content\":\"second \\\"quoted\\\"\\n\",\"updatedAt\":" +
                std::to_string(record->updated_at) + "}");
}

TEST_F(Recovery, RefusedPathsWriteNothing) {
  for (auto path : {"", "   ", "/etc/passwd", "../x.md", "a/../../x.md"}) {
    EXPECT_NE(save(path, "x"), "null") << path;
  }
  EXPECT_EQ(save("../x.md", "x"), "路径不能离开 Vault");
  EXPECT_EQ(save("  ", "x"), "无效的相对路径");
  EXPECT_EQ(list().size(), 0u);
}

TEST_F(Recovery, ClearRemovesTheCopyAndIgnoresMissingOnes) {
  save("a.md", "x");
  EXPECT_EQ(clear("missing.md"), "null");
  EXPECT_EQ(clear("../refused.md"), "null");
  EXPECT_EQ(list().size(), 1u);
  EXPECT_EQ(clear("a.md"), "null");
  EXPECT_FALSE(std::filesystem::exists(file_of(v.root(), "a.md")));
  EXPECT_EQ(list().size(), 0u);
}

TEST_F(Recovery, ListShowsTheCurrentVaultsCopiesNewestFirst) {
  testing::TempDir other_dir;
  auto first_root = v.root();
  auto other = std::filesystem::canonical(other_dir.path());
  save("same.md", "first vault");
  save("old.md", "old");
  ASSERT_TRUE(v.choose(other).ok);
  save("same.md", "second vault");
  ASSERT_TRUE(v.choose(first_root).ok);
  // Fixed times make the order certain.
  auto restamp = [&](std::string_view path, uint64_t at) {
    auto file = file_of(first_root, path);
    auto record = *json::read<StoredRecoveryBackup>(read_text(file));
    record.updated_at = at;
    testing::write_text(file, json::to_json(record));
  };
  restamp("same.md", 2000);
  restamp("old.md", 1000);
  auto records = list();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].path, "same.md");
  EXPECT_EQ(records[0].content, "first vault");
  EXPECT_EQ(records[0].vault_path, first_root.string());
  EXPECT_EQ(records[1].path, "old.md");
}

TEST_F(Recovery, BadFilesAreSkippedAndLeftInPlace) {
  save("good.md", "good");
  auto folder = recovery_folder();
  std::string root_json = json::to_json(v.root().string());
  const std::pair<const char*, std::string> files[] = {
      {"upper.JSON", R"({"vaultPath":)" + root_json + R"(,"path":"u.md","content":"","updatedAt":1})"},
      {"0000000000000000.json.tmp", R"({"vaultPath":)" + root_json + R"(,"path":"t.md","content":"","updatedAt":1})"},
      {"broken.json", "{\"vaultPath\":"},
      {"no-time.json", R"({"vaultPath":)" + root_json + R"(,"path":"n.md","content":""})"},
      {"other-case.json", R"({"vaultPath":)" + json::to_json(v.root().string() + "X") + R"(,"path":"o.md","content":"","updatedAt":1})"},
      {"extra.json", R"({"extra":[1,{}],"vaultPath":)" + root_json + R"(,"path":"e.md","content":"e","updatedAt":5} )" "\r\n"},
      {"array.json", "[" + root_json + R"(,"arr.md","a",3])"},
  };
  for (const auto& [name, content] : files) testing::write_text(folder / name, content);
  std::filesystem::create_directory(folder / "folder.json");
  std::vector<std::string> listed;
  for (const auto& record : list()) listed.push_back(record.path);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"arr.md", "e.md", "good.md"}));
  for (const auto& [name, content] : files) EXPECT_EQ(read_text(folder / name), content) << name;
}

TEST_F(Recovery, MissingFolderIsCreated) {
  EXPECT_FALSE(std::filesystem::exists(recovery_folder()));
  EXPECT_EQ(v.run("list_recovery_backups").text, "[]");
  EXPECT_TRUE(std::filesystem::is_directory(recovery_folder()));
}

TEST_F(Recovery, LeftoverTemporaryFileIsOverwritten) {
  auto file = file_of(v.root(), "a.md");
  std::filesystem::create_directories(recovery_folder());
  testing::write_text(file.string() + ".tmp", "stale partial write that is longer than the new record will be, surely");
  EXPECT_EQ(save("a.md", "new"), "null");
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  EXPECT_EQ(json::read<StoredRecoveryBackup>(read_text(file))->content, "new");
}

// The copies hold note text: readable by the user alone, like the session
// file, also when a copy from an earlier run was readable by others.
TEST_F(Recovery, CopiesAreTheUsersAlone) {
  auto file = file_of(v.root(), "a.md");
  EXPECT_EQ(save("b.md", "new"), "null");
  EXPECT_EQ(std::filesystem::status(recovery_folder()).permissions(), std::filesystem::perms::owner_all);
  testing::write_text(file, "{}");
  std::filesystem::permissions(file, std::filesystem::perms(0644));
  EXPECT_EQ(save("a.md", "private"), "null");
  for (auto path : {"a.md", "b.md"}) {
    EXPECT_EQ(std::filesystem::status(file_of(v.root(), path)).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << path;
  }
}

// A link in the recovery folder's place, or in it, is never followed: the
// copies are not written, listed or removed elsewhere.
TEST_F(Recovery, LinksAreNotFollowed) {
  testing::TempDir elsewhere_dir;
  auto elsewhere = std::filesystem::canonical(elsewhere_dir.path());
  std::string record = R"({"vaultPath":)" + json::to_json(v.root().string()) +
                       R"(,"path":"a.md","content":"elsewhere","updatedAt":1})";
  testing::write_text(elsewhere / recovery_file_name(v.root().native(), "a.md"), record);
  std::filesystem::create_directories(recovery_folder().parent_path());
  std::filesystem::create_directory_symlink(elsewhere, recovery_folder());
  const std::string refused = "Not a directory (os error 20)";
  EXPECT_EQ(save("b.md", "x"), refused);
  EXPECT_EQ(clear("a.md"), refused);
  EXPECT_EQ(v.run("list_recovery_backups").text, refused);
  EXPECT_EQ(testing::tree_text(elsewhere), recovery_file_name(v.root().native(), "a.md") + " = " + record + "\n");

  std::filesystem::remove(recovery_folder());
  std::filesystem::create_directory(recovery_folder());
  testing::write_text(elsewhere / "kept.json", record);
  std::filesystem::create_symlink(elsewhere / "kept.json", recovery_folder() / "linked.json");
  EXPECT_EQ(list().size(), 0u);
}

// A copy file of `size` bytes (sparse) whose record names `path` and ends
// with the time `at`, its text never written: a runaway copy.
void write_huge_copy(const std::filesystem::path& file, const std::filesystem::path& root, std::string_view path,
                     uint64_t size, uint64_t at) {
  std::string head = R"({"vaultPath":)" + json::to_json(root.string()) + R"(,"path":)" + json::to_json(std::string(path)) +
                     R"(,"content":")";
  std::string tail = R"(","updatedAt":)" + std::to_string(at) + "}";
  std::ofstream out(file, std::ios::binary);
  out << head;
  out.seekp(static_cast<std::streamoff>(size - tail.size()));
  out << tail;
}

// Over the note limit, a copy is listed by its note and time alone, marked
// too large, left where it is, and the other copies are listed beside it.
TEST_F(Recovery, TooLargeCopiesAreNamedWithoutTheirText) {
  save("small.md", "kept");
  std::filesystem::create_directories(recovery_folder());
  const uint64_t huge = uint64_t(2) << 30;
  write_huge_copy(file_of(v.root(), "huge.md"), v.root(), "huge.md", huge, 7);
  StoredRecoveryBackup over{v.root().string(), "over.md", std::string(kMaxNoteBytes + 1, 'x'), 5};
  testing::write_text(file_of(v.root(), "over.md"), json::to_json(over));
  std::map<std::string, RecoveryBackup> listed;
  for (auto& record : list()) listed[record.path] = std::move(record);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_FALSE(listed["small.md"].too_large);
  EXPECT_EQ(listed["small.md"].content, "kept");
  for (auto path : {"huge.md", "over.md"}) {
    EXPECT_TRUE(listed[path].too_large) << path;
    EXPECT_EQ(listed[path].content, "") << path;
  }
  EXPECT_EQ(listed["huge.md"].updated_at, 7u);
  EXPECT_EQ(listed["over.md"].updated_at, 5u);
  EXPECT_EQ(std::filesystem::file_size(file_of(v.root(), "huge.md")), huge);
}

// The process's whole mapped address space (VmSize).
uint64_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// A 2 GB copy is listed by a process that has 1 GB of address space left: the
// listing reads no more of it than it needs.
TEST_F(Recovery, AHugeCopyIsListedWithinASmallAddressSpace) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
  save("small.md", "kept");
  write_huge_copy(file_of(v.root(), "huge.md"), v.root(), "huge.md", uint64_t(2) << 30, 7);
  auto vault = recorded_vault(v.app().vault_state());
  ASSERT_TRUE(vault.ok());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = mapped_bytes() + (uint64_t(1) << 30);
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    auto listed = list_recovery_backups(v.app(), *vault);
    // The newest first: the small copy, then the huge one from long ago.
    bool named = listed.ok() && listed->size() == 2 && (*listed)[1].path == "huge.md" && (*listed)[1].too_large;
    _exit(named ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the listing failed or missed a copy under the limit";
}

// A copy takes its note's new name when the note or a folder above it is
// renamed or moved; the listing answers the note's new path with its text.
TEST_F(Recovery, CopiesFollowRenamedAndMovedEntries) {
  v.write("Daily/a.md", "on disk");
  v.write("Daily/sub/b.md", "on disk");
  v.write("n.md", "on disk");
  v.mkdir("Archive");
  save("Daily/a.md", "a unsaved");
  save("Daily/sub/b.md", "b unsaved");
  save("n.md", "n unsaved");
  auto listed = [&] {
    std::map<std::string, std::string> texts;
    for (auto& record : list()) texts[record.path] = record.content;
    return texts;
  };
  ASSERT_TRUE(v.run("rename_entry", args({{"path", "Daily"}, {"newName", "Journal"}})).ok);
  EXPECT_EQ(listed(), (std::map<std::string, std::string>{
                          {"Journal/a.md", "a unsaved"}, {"Journal/sub/b.md", "b unsaved"}, {"n.md", "n unsaved"}}));
  ASSERT_TRUE(v.run("move_entry", args({{"path", "Journal"}, {"targetDirectory", "Archive"}})).ok);
  ASSERT_TRUE(v.run("rename_entry", args({{"path", "n.md"}, {"newName", "m.md"}})).ok);
  ASSERT_TRUE(v.run("rename_note_from_title", args({{"path", "Archive/Journal/sub/b.md"}, {"title", "B"}})).ok);
  EXPECT_EQ(listed(), (std::map<std::string, std::string>{{"Archive/Journal/a.md", "a unsaved"},
                                                          {"Archive/Journal/sub/B.md", "b unsaved"},
                                                          {"m.md", "n unsaved"}}));
  for (auto path : {"Archive/Journal/a.md", "Archive/Journal/sub/B.md", "m.md"}) {
    EXPECT_TRUE(std::filesystem::exists(file_of(v.root(), path))) << path;
  }
  // A copy stored at the new path replaces the moved one, and clearing it leaves none.
  save("m.md", "n again");
  EXPECT_EQ(clear("m.md"), "null");
  EXPECT_EQ(listed().count("m.md"), 0u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(recovery_folder()), {}), 2);
}

// A copy whose file took its moved note's name before a crash still names the
// old path inside: the listing after the restart answers the note's path now.
TEST_F(Recovery, ACopyMovedBeforeARestartIsListedAtItsNote) {
  v.write("Journal/a.md", "on disk");
  StoredRecoveryBackup record{v.root().string(), "Daily/a.md", "unsaved", 3};
  std::filesystem::create_directories(recovery_folder());
  testing::write_text(file_of(v.root(), "Journal/a.md"), json::to_json(record));
  auto records = list();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].path, "Journal/a.md");
  EXPECT_EQ(records[0].content, "unsaved");
  EXPECT_EQ(clear("Journal/a.md"), "null");
  EXPECT_EQ(list().size(), 0u);
}

// A copy is never moved over another one: where the new name is taken, both stay.
TEST_F(Recovery, AMovedCopyNeverReplacesAnother) {
  v.write("a.md", "on disk");
  save("a.md", "a unsaved");
  save("b.md", "b unsaved");  // a copy of a note that is gone from the disk
  ASSERT_TRUE(v.run("rename_entry", args({{"path", "a.md"}, {"newName", "b.md"}})).ok);
  std::map<std::string, std::string> texts;
  for (auto& record : list()) texts[record.path] = record.content;
  EXPECT_EQ(texts, (std::map<std::string, std::string>{{"a.md", "a unsaved"}, {"b.md", "b unsaved"}}));
}

TEST(RecoveryNoVault, EveryCommandNeedsAVault) {
  testing::TestApp app;
  EXPECT_EQ(testing::call(app.app(), "save_recovery_backup", R"({"path":"a.md","content":""})").text, "尚未选择 Vault");
  EXPECT_EQ(testing::call(app.app(), "clear_recovery_backup", R"({"path":"a.md"})").text, "尚未选择 Vault");
  EXPECT_EQ(testing::call(app.app(), "list_recovery_backups").text, "尚未选择 Vault");
}

}  // namespace
}  // namespace larkpen
