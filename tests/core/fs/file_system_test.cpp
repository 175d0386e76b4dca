/*
 * Checks the file operations on a real disk: renaming without replacing, creating folders and
 * files, listing, and replacing a file by way of a temporary one. Each test works in its own
 * TempDir and looks at the names, contents or permission bits left there, since a refused
 * operation must also leave alone what it was refused for. Failures come back in several shapes: a
 * bare errno, a Result with the system's message, or an optional that is empty on success and
 * otherwise names the stage that failed.
 */
#include "fs/file_system.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "support/test_app.h"
#include "support/vault_sandbox.h"

namespace larkpen {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::write_text;

TEST(FileSystem, RenameNeverReplacesAnExistingName) {
  testing::TempDir dir;
  write_text(dir.path() / "a", "a");
  write_text(dir.path() / "b", "b");
  fs::create_directories(dir.path() / "d1");
  fs::create_directories(dir.path() / "d2");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  EXPECT_EQ(rename_no_replace(dir.path() / "a", dir.path() / "b"), EEXIST);
  // Both folders are empty, the case in which a plain POSIX rename would quietly replace the
  // second one.
  EXPECT_EQ(rename_no_replace(dir.path() / "d1", dir.path() / "d2"), EEXIST);
  // The link's target does not exist, so a check that follows links would take this name for free
  // and the rename would destroy the link.
  EXPECT_EQ(rename_no_replace(dir.path() / "a", dir.path() / "dangling"), EEXIST);
  EXPECT_EQ(read_text(dir.path() / "b"), "b");
  EXPECT_EQ(rename_no_replace(dir.path() / "a", dir.path() / "c"), 0);
  EXPECT_EQ(read_text(dir.path() / "c"), "a");
  EXPECT_EQ(rename_no_replace(dir.path() / "gone", dir.path() / "x"), ENOENT);
}

TEST(FileSystem, CreateDirAll) {
  testing::TempDir dir;
  EXPECT_TRUE(create_dir_all(dir.path() / "a" / "b" / "c").ok());
  // A folder that is already there counts as success; a file under that name, below, does not.
  EXPECT_TRUE(create_dir_all(dir.path() / "a" / "b").ok());
  EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b" / "c"));
  write_text(dir.path() / "file", "");
  EXPECT_EQ(create_dir_all(dir.path() / "file").error().message, "File exists (os error 17)");
  // A file in the middle of the path gives a different error from one at its end: nothing can be
  // created beneath it.
  EXPECT_EQ(create_dir_all(dir.path() / "file" / "x").error().message, "Not a directory (os error 20)");
}

TEST(FileSystem, NulInAPathIsRefusedNotCutShort) {
  testing::TempDir dir;
  write_text(dir.path() / "a", "a");
  // A system call reads a path up to its first NUL, so this one would be cut to "a", which exists;
  // remove_tree would then delete the wrong file. The NUL is added as a single character because a
  // string literal would end at it.
  fs::path with_nul = dir.path() / (std::string("a") + '\0' + "b");
  EXPECT_EQ(read_file_bytes(with_nul).error().message, "Invalid argument (os error 22)");
  EXPECT_EQ(remove_tree(with_nul).error().message, "Invalid argument (os error 22)");
  // The result holds either an errno or an open descriptor; asking for the int throws if the file
  // was created after all, which also fails the test.
  EXPECT_EQ(std::get<int>(create_new_file(with_nul)), EINVAL);
  EXPECT_TRUE(fs::exists(dir.path() / "a"));
}

TEST(FileSystem, CreateNewFileRefusesExistingNamesAndLinks) {
  testing::TempDir dir;
  write_text(dir.path() / "taken", "keep");
  fs::create_symlink(dir.path() / "target", dir.path() / "link");
  EXPECT_EQ(std::get<int>(create_new_file(dir.path() / "taken")), EEXIST);
  // Opening through this link would create its missing target, so the next line checks that
  // nothing appeared there.
  EXPECT_EQ(std::get<int>(create_new_file(dir.path() / "link")), EEXIST);
  EXPECT_FALSE(fs::exists(dir.path() / "target"));
  EXPECT_EQ(read_text(dir.path() / "taken"), "keep");
  EXPECT_TRUE(std::holds_alternative<FileDescriptor>(create_new_file(dir.path() / "fresh")));
}

// Sorted, because a directory gives its entries in no fixed order.
std::vector<std::string> names(const std::vector<DirectoryEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.name);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(FileSystem, ADirectoryListsEveryEntryOrFailsWhole) {
  testing::TempDir dir;
  for (auto name : {"a", "b", "c"}) write_text(dir.path() / name, name);
  fs::create_directories(dir.path() / "sub");
  auto listed = read_directory(dir.path());
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(names(*listed), (std::vector<std::string>{"a", "b", "c", "sub"}));
  // A read that breaks after two entries is an error, not a list of two.
  inject_listing_failure(EIO, 2);
  auto broken = read_directory(dir.path());
  // Cleared before the first assertion: a failed ASSERT leaves the test at once, and the injected
  // error would then stay on for later listings.
  inject_listing_failure(0, 0);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().message, "Input/output error (os error 5)");
  EXPECT_EQ(read_directory(dir.path() / "missing").error().message, "No such file or directory (os error 2)");
  EXPECT_EQ(read_directory(dir.path() / "a").error().message, "Not a directory (os error 20)");
  // A child is opened relative to its parent and never through a link.
  fs::create_directory_symlink(dir.path() / "sub", dir.path() / "via");
  auto parent = Directory::open(dir.path());
  ASSERT_TRUE(parent.ok());
  EXPECT_TRUE(Directory::open_child(parent->fd(), "sub").ok());
  // The link leads to the same real folder that opened just above, so it is refused for being a
  // link and not for a missing target.
  EXPECT_FALSE(Directory::open_child(parent->fd(), "via").ok());
}

TEST(FileSystem, AFolderOfManyEntriesListsWholeEachTime) {
  testing::TempDir dir;
  // More than one read of the listing holds, with names up to the longest.
  std::vector<std::string> expected;
  for (int i = 0; i < 1500; ++i) {
    // The number in front keeps names distinct. Lengths run from 1 up to 243, as for 1199, which
    // has four digits and 1199 % 240 = 239 letters.
    std::string name = std::to_string(i) + std::string(static_cast<size_t>(i % 240), 'n');
    write_text(dir.path() / name, "");
    expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  auto folder = Directory::open(dir.path());
  ASSERT_TRUE(folder.ok());
  // The second pass uses the same open folder, so entries has to start again from the beginning; a
  // read position left at the end would give an empty list.
  for (int pass = 0; pass < 2; ++pass) {
    auto listed = folder->entries();
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(names(*listed), expected) << "pass " << pass;
  }
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  // Drops the file type and keeps the permission bits along with set-user-ID, set-group-ID and
  // sticky.
  return info.st_mode & 07777;
}

TEST(FileSystem, ReplaceKeepsTheTargetsPermissionsOrSetsTheGivenOnes) {
  testing::TempDir dir;
  fs::path target = dir.path() / "note.md";
  fs::path temp = dir.path() / "note.md.tmp";
  write_text(target, "old");
  // 0640 is unlike the 0644 that a new file usually gets, so a mode that came from the temporary
  // file instead of the old target would be noticed.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  // An empty optional means success here, so EXPECT_FALSE is the passing case.
  EXPECT_FALSE(replace_file(target, temp, "new").has_value());
  EXPECT_EQ(read_text(target), "new");
  EXPECT_EQ(mode_of(target), 0640u);
  ReplaceOptions secret;
  secret.mode = 0600;
  EXPECT_FALSE(replace_file(target, temp, "secret", secret).has_value());
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_FALSE(fs::exists(temp));
}

TEST(FileSystem, ReplaceNeverWritesThroughWhatLiesAtTheTemporaryName) {
  testing::TempDir dir;
  fs::path target = dir.path() / "note.md";
  fs::path temp = dir.path() / "note.md.tmp";
  fs::path elsewhere = dir.path() / "elsewhere";
  write_text(elsewhere, "keep");
  fs::create_symlink(elsewhere, temp);
  // The target does not exist yet, which is no error. Had the link been followed, "text" would
  // have landed in elsewhere.
  EXPECT_FALSE(replace_file(target, temp, "text").has_value());
  EXPECT_EQ(read_text(target), "text");
  EXPECT_EQ(read_text(elsewhere), "keep");
  // A stale temporary file of an interrupted write is replaced as well.
  write_text(temp, "stale, longer than the new text");
  // The stale text is longer than "again", so writing over it without cutting it first would leave
  // its tail in the note.
  EXPECT_FALSE(replace_file(target, temp, "again").has_value());
  EXPECT_EQ(read_text(target), "again");
  EXPECT_FALSE(fs::exists(temp));
}

TEST(FileSystem, AFailedReplaceNamesItsStepAndLeavesTheTargetAlone) {
  testing::TempDir dir;
  // A folder in the target's place cannot be replaced by a file.
  fs::path target = dir.path() / "held";
  fs::create_directories(target / "inside");
  fs::path temp = dir.path() / "held.tmp";
  auto failed = replace_file(target, temp, "text");
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->stage, ReplaceStage::Rename);
  EXPECT_EQ(failed->error.message, "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  // The temporary file is removed on failure as well, so a later try does not start from
  // leftovers.
  EXPECT_FALSE(fs::exists(temp));
  // A check before the rename stops the replace with its own error.
  write_text(dir.path() / "kept", "old");
  ReplaceOptions refuse;
  refuse.before_rename = [](const struct stat&) -> Result<void> { return make_error("refused"); };
  failed = replace_file(dir.path() / "kept", dir.path() / "kept.tmp", "new", refuse);
  ASSERT_TRUE(failed.has_value());
  // A refusal by before_rename is reported under Flush and not Rename, so the message, not the
  // stage, tells why it stopped.
  EXPECT_EQ(failed->stage, ReplaceStage::Flush);
  EXPECT_EQ(failed->error.message, "refused");
  EXPECT_EQ(read_text(dir.path() / "kept"), "old");
  EXPECT_FALSE(fs::exists(dir.path() / "kept.tmp"));
  // The temporary file cannot be created in a missing folder.
  failed = replace_file(dir.path() / "no" / "t", dir.path() / "no" / "t.tmp", "x");
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->stage, ReplaceStage::Create);
}

}  // namespace
}  // namespace larkpen
