/*
 * Tests choosing and restoring a vault by sending commands with JSON arguments to an application
 * and comparing the exact text it answers. The choice is recorded in vault.json below the
 * application's data folder, which the tests read back or write by hand to stage an earlier
 * session. Reading a note serves as the probe for whether a vault is really open, apart from what
 * the file says. The last test sends the same commands through the console, where each answer is
 * wrapped as "ok" or "error".
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/call.h"
#include "support/console.h"
#include "support/test_app.h"
#include "support/vault_sandbox.h"

namespace larkpen {
namespace {

namespace fs = std::filesystem;
using testing::args;
using testing::call;
using testing::quoted;
using testing::read_text;
using testing::write_text;

class VaultSelection : public ::testing::Test {
 protected:
  // Choosing a vault answers with its resolved path, so expected paths must start from a resolved
  // folder too.
  VaultSelection() : m_sandbox(fs::canonical(m_dir.path())) {}
  Answer run(const std::string& name, const std::string& arguments = "{}") { return call(m_app.app(), name, arguments); }
  // Only builds the path. The folder may not exist yet, so a test that writes the file first has
  // to create it or run a command that does.
  fs::path config() { return m_app.roaming() / "com.larkpen.desktop" / "vault.json"; }
  // The expected answer, character for character: the name is the last component of the path, the
  // keys are in this order and there are no spaces.
  std::string info(const fs::path& root) {
    return "{\"name\":" + quoted(root.filename().string()) + ",\"path\":" + quoted(root.string()) + "}";
  }

  // Declared before m_sandbox because members are initialized in this order and m_sandbox reads
  // its path. It also outlives m_app, which is destroyed first.
  testing::TempDir m_dir;
  testing::TestApp m_app;
  fs::path m_sandbox;
};

TEST_F(VaultSelection, EveryVaultCommandNeedsAVault) {
  // The arguments are well formed, so the missing vault is what gets refused, not the call itself.
  const char* calls[][2] = {
      {"read_note", R"({"path":"a.md"})"},
      {"read_note_snapshot", R"({"path":"a.md"})"},
      {"write_note", R"({"path":"a.md","content":""})"},
      {"write_note_checked", R"({"path":"a.md","content":"","force":true})"},
      {"create_note", R"({"directory":"","desiredName":"a","content":""})"},
      {"create_directory", R"({"path":"a"})"},
      {"rename_entry", R"({"path":"a.md","newName":"b.md"})"},
      {"rename_note_from_title", R"({"path":"a.md","title":"b"})"},
      {"move_entry", R"({"path":"a.md","targetDirectory":""})"},
      {"delete_entry", R"({"path":"a.md"})"},
  };
  for (const auto& c : calls) {
    auto answer = run(c[0], c[1]);
    EXPECT_FALSE(answer.ok) << c[0];
    EXPECT_EQ(answer.text, "尚未选择 Vault") << c[0];
  }
}

TEST_F(VaultSelection, ChooseWritesVaultFileAndAnswersInfo) {
  fs::path vault = m_sandbox / "My Notes";
  fs::create_directories(vault);
  // The second round chooses the same vault with the file already there, which must be replaced,
  // not added to.
  for (int round = 0; round < 2; ++round) {
    auto answer = run("choose_vault", args({{"path", vault.string()}}));
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, info(vault));
    EXPECT_EQ(read_text(config()), "{\"path\":" + quoted(vault.string()) + "}");
  }
}

TEST_F(VaultSelection, ChooseStoresTheCanonicalPath) {
  fs::path vault = m_sandbox / "real";
  fs::create_directories(vault);
  fs::create_directory_symlink(vault, m_sandbox / "link");
  // Both the link and the trailing "." must be gone from the answer, so the vault's name is
  // "real", not "link".
  auto answer = run("choose_vault", args({{"path", (m_sandbox / "link" / ".").string()}}));
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, info(vault));
}

TEST_F(VaultSelection, ChooseRefusalsKeepThePreviousVault) {
  fs::path vault = m_sandbox / "v";
  fs::create_directories(vault);
  ASSERT_TRUE(run("choose_vault", args({{"path", vault.string()}})).ok);
  // Kept to compare after the refusals, none of which may touch the record.
  std::string stored = read_text(config());
  write_text(m_sandbox / "file.txt", "x");
  fs::create_directories(m_sandbox / "locked");
  fs::permissions(m_sandbox / "locked", fs::perms::none);
  struct Case {
    std::string path, error;
  } cases[] = {
      {(m_sandbox / "missing").string(), "Vault 目录不存在"},
      {"", "Vault 目录不存在"},
      {(m_sandbox / "file.txt").string(), "所选路径不是目录"},
  };
  for (const auto& c : cases) {
    auto answer = run("choose_vault", args({{"path", c.path}}));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, c.error) << c.path;
  }
  if (geteuid() != 0) {  // root reads every folder
    EXPECT_EQ(run("choose_vault", args({{"path", (m_sandbox / "locked").string()}})).text, "Vault 目录不可读");
  }
  // Gives the folder its rights back, since removing a tree has to open the folders in it.
  fs::permissions(m_sandbox / "locked", fs::perms::owner_all);
  EXPECT_EQ(read_text(config()), stored);
  // The note is written after the refusals, so reading it shows that the earlier vault is still
  // open in the running application, not merely recorded.
  write_text(vault / "n.md", "still here");
  EXPECT_EQ(run("read_note", R"({"path":"n.md"})").text, quoted("still here"));
}

TEST_F(VaultSelection, RestoreAnswersNullUnlessTheRecordedFolderOpens) {
  fs::path app_dir = m_app.roaming() / "com.larkpen.desktop";
  // Nothing is recorded yet, and that is an answer of null rather than an error.
  EXPECT_EQ(run("restore_vault", "null").text, "null");
  EXPECT_TRUE(fs::is_directory(app_dir));  // created by the lookup of the file
  // All of these are valid JSON, but they hold no usable path or name a folder that is gone. They
  // count as no vault, and the file is left as it was.
  struct Case {
    std::string content, answer;
  } cases[] = {
      {R"({"path":5})", "null"},
      {"[]", "null"},
      {R"({"other":"x"})", "null"},
      {R"({"path":")" + (m_sandbox / "deleted").string() + "\"}", "null"},
  };
  for (const auto& c : cases) {
    write_text(config(), c.content);
    auto answer = run("restore_vault");
    EXPECT_TRUE(answer.ok) << c.content;
    EXPECT_EQ(answer.text, c.answer) << c.content;
    EXPECT_EQ(read_text(config()), c.content);
  }
  // JSON cut off inside a string is an error, unlike the well-formed contents above.
  write_text(config(), R"({"path":"/x)");
  auto cut = run("restore_vault");
  EXPECT_FALSE(cut.ok);
  // A search from position 0 that finds the text at 0 means "starts with"; the column number is
  // left out of the comparison.
  EXPECT_EQ(cut.text.rfind("EOF while parsing a string at line 1 column ", 0), 0u) << cut.text;
  // This byte is not UTF-8, so reading the file fails before any JSON is parsed.
  write_text(config(), "\xFF");
  EXPECT_EQ(run("restore_vault").text, "stream did not contain valid UTF-8");
}

TEST_F(VaultSelection, RestoreOpensTheRecordedVaultWithoutRewritingTheFile) {
  fs::path vault = m_sandbox / "v";
  fs::create_directories(vault);
  write_text(vault / "n.md", "text");
  // The spacing and the final line feed differ from what choose_vault writes, so any rewrite of
  // the file would show below.
  std::string content = "{ \"path\" : " + quoted(vault.string()) + " }\n";
  fs::create_directories(config().parent_path());
  write_text(config(), content);
  auto answer = run("restore_vault", R"({"path":"ignored"})");
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, info(vault));
  EXPECT_EQ(read_text(config()), content);
  EXPECT_EQ(run("read_note", R"({"path":"n.md"})").text, quoted("text"));
}

TEST_F(VaultSelection, ThroughTheConsole) {
  fs::path vault = m_sandbox / "v";
  fs::create_directories(vault);
  // The console gets a data folder of its own, still empty, which is why its first restore_vault
  // answers null.
  testing::TempDir data_home;
  // The commands share one run and their order matters: create_note works only because
  // choose_vault came before it, and read_note reads what it made.
  auto run_result = testing::run_console(
      data_home.path(), {"[\"restore_vault\",{}]", "[\"choose_vault\"," + args({{"path", vault.string()}}) + "]",
                         R"(["create_note",{"directory":"","desiredName":"Plan","content":"# Plan"}])",
                         R"(["read_note",{"path":"Plan.md"}])", R"(["read_note",{"path":"../x.md"}])"});
  // The refused "../x.md" becomes an error line and does not change the exit code.
  EXPECT_EQ(run_result.exit_code, 0);
  EXPECT_EQ(run_result.lines, (std::vector<std::string>{
                                  R"({"ok":null})",
                                  "{\"ok\":" + info(vault) + "}",
                                  R"({"ok":"Plan.md"})",
                                  R"({"ok":"# Plan"})",
                                  R"({"error":"路径不能离开 Vault"})",
                              }));
  EXPECT_EQ(read_text(data_home.path() / "com.larkpen.desktop" / "vault.json"), "{\"path\":" + quoted(vault.string()) + "}");
}

}  // namespace
}  // namespace larkpen
