// A folder listing that breaks part-way (an I/O error after some entries)
// answers an error: a shorter list would look like notes that were removed.
#include <gtest/gtest.h>

#include <cerrno>

#include "fs/file_system.h"
#include "support/vault_fixture.h"

namespace larkpen {
namespace {

using testing::args;
using testing::VaultFixture;

struct BrokenListingCase {
  const char* command;
  std::string arguments;
  bool walk;  // the vault walk names the folder it could not list
};

TEST(BrokenListing, EveryListingAnswersTheErrorInsteadOfAShorterList) {
  VaultFixture v;
  v.write("a.md", "#tag alpha");
  v.write("b.md", "beta");
  v.write("c.png", "png");
  v.write("folder/d.md", "delta");
  v.write("folder/e.md", "echo");
  ASSERT_EQ(v.run("save_recovery_backup", R"({"path":"a.md","content":"x"})").text, "null");
  ASSERT_EQ(v.run("save_recovery_backup", R"({"path":"b.md","content":"y"})").text, "null");
  const std::string io_text = "Input/output error (os error 5)";
  const std::string walk_text = "IO error for operation on " + v.root().native() + ": " + io_text;
  const BrokenListingCase cases[] = {
      {"list_entries", "{}", true},
      {"list_notes", "{}", true},
      {"search_notes", R"({"query":"a"})", true},
      {"read_vault_image", R"({"notePath":"folder/d.md","reference":"c.png"})", true},
      {"list_attachments", R"({"notePath":"a.md"})", false},
      {"list_recovery_backups", "{}", false},
      {"delete_entry", R"({"path":"folder"})", false},
  };
  for (const auto& c : cases) {
    inject_listing_failure(EIO, 1);
    auto answer = v.run(c.command, c.arguments);
    inject_listing_failure(0, 0);
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_EQ(answer.text, c.walk ? walk_text : io_text) << c.command;
  }
  // Nothing was lost on the way, and the same calls work once reading does.
  EXPECT_TRUE(std::filesystem::exists(v.root() / "folder" / "e.md"));
  for (const auto& c : cases) EXPECT_TRUE(v.run(c.command, c.arguments).ok) << c.command;
}

}  // namespace
}  // namespace larkpen
