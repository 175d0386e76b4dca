/*
 * Fixes the error results of the file system helpers in cases where a plain system or library call
 * would overwrite, follow a link or cut a path short. Each test works in its own temporary folder
 * and also checks that the files already there kept their content. Some helpers answer with an
 * errno value and others with a message that carries its number.
 */
#include "vault/file_system.h"

#include <gtest/gtest.h>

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
  // A plain rename would succeed here, since POSIX lets a folder replace an empty one.
  EXPECT_EQ(rename_no_replace(dir.path() / "d1", dir.path() / "d2"), EEXIST);
  // An exists() test follows the link and would call this name free.
  EXPECT_EQ(rename_no_replace(dir.path() / "a", dir.path() / "dangling"), EEXIST);
  EXPECT_EQ(read_text(dir.path() / "b"), "b");
  EXPECT_EQ(rename_no_replace(dir.path() / "a", dir.path() / "c"), 0);
  EXPECT_EQ(read_text(dir.path() / "c"), "a");
  EXPECT_EQ(rename_no_replace(dir.path() / "gone", dir.path() / "x"), ENOENT);
}

TEST(FileSystem, CreateDirAll) {
  testing::TempDir dir;
  EXPECT_TRUE(create_dir_all(dir.path() / "a" / "b" / "c").ok());
  // Folders that already exist count as success; a file in the way does not, as the checks below
  // show.
  EXPECT_TRUE(create_dir_all(dir.path() / "a" / "b").ok());
  EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b" / "c"));
  write_text(dir.path() / "file", "");
  EXPECT_EQ(create_dir_all(dir.path() / "file").error().message, "File exists (os error 17)");
  EXPECT_EQ(create_dir_all(dir.path() / "file" / "x").error().message, "Not a directory (os error 20)");
}

TEST(FileSystem, NulInAPathIsRefusedNotCutShort) {
  testing::TempDir dir;
  write_text(dir.path() / "a", "a");
  // Three bytes with NUL in the middle. A C call would stop there and act on the neighbour "a",
  // which remove_tree would then delete.
  fs::path with_nul = dir.path() / (std::string("a") + '\0' + "b");
  EXPECT_EQ(read_file_bytes(with_nul).error().message, "Invalid argument (os error 22)");
  EXPECT_EQ(remove_tree(with_nul).error().message, "Invalid argument (os error 22)");
  EXPECT_EQ(std::get<int>(create_new_file(with_nul)), EINVAL);
  EXPECT_TRUE(fs::exists(dir.path() / "a"));
}

TEST(FileSystem, CreateNewFileRefusesExistingNamesAndLinks) {
  testing::TempDir dir;
  write_text(dir.path() / "taken", "keep");
  fs::create_symlink(dir.path() / "target", dir.path() / "link");
  EXPECT_EQ(std::get<int>(create_new_file(dir.path() / "taken")), EEXIST);
  EXPECT_EQ(std::get<int>(create_new_file(dir.path() / "link")), EEXIST);
  // Creating through the link would have made its target appear.
  EXPECT_FALSE(fs::exists(dir.path() / "target"));
  EXPECT_EQ(read_text(dir.path() / "taken"), "keep");
  EXPECT_TRUE(std::holds_alternative<FileDescriptor>(create_new_file(dir.path() / "fresh")));
}

}  // namespace
}  // namespace larkpen
