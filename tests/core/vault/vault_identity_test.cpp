// The open vault is the folder that was chosen: once its path names another
// folder (moved away, a link or a new folder put in its place) every command
// on the vault is refused and nothing there is read or written; a folder
// swapped for a link after it was resolved is never written through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/vault_fixture.h"
#include "support/vault_sandbox.h"
#include "vault/note_listing.h"
#include "vault/vault_paths.h"
#include "vault/vault_selection.h"
#include "vault/vault_walk.h"

namespace larkpen {
namespace {

namespace fs = std::filesystem;
using testing::args;
using testing::read_text;
using testing::tree_text;
using testing::write_text;

// Swaps two entries in one step (renameat2 with RENAME_EXCHANGE), so the
// path always names one of them.
void exchange(const fs::path& a, const fs::path& b) {
  ASSERT_EQ(syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0);
}

class VaultIdentity : public testing::VaultTest {
 protected:
  VaultIdentity() {
    write_text(vault() / "mine.md", "my own text");
    write_text(vault() / "sub" / "inner.md", "inner");
    write_text(vault() / "pic.png", "png");
    // What the folder put in the vault's place holds, named as the page
    // would ask for it.
    write_text(outside() / "mine.md", "#secret outside text");
    write_text(outside() / "sub" / "inner.md", "outside inner");
    write_text(outside() / "pic.png", "outside png");
    write_text(outside() / "n.md.larkpen.tmp", "");
    write_text(picked() / "file.txt", "picked");
  }
  fs::path picked() const { return sandbox() / "picked"; }
  // mv vault vault-old; ln -s outside vault
  void swap_for_link() {
    fs::rename(vault(), sandbox() / "vault-old");
    fs::create_directory_symlink(outside(), vault());
  }
};

// Every command that reaches into the vault, with arguments that would
// succeed on the folder now under the vault's path.
const char* const kCalls[][2] = {
    {"list_notes", "{}"},
    {"list_entries", "{}"},
    {"search_notes", R"({"query":"secret"})"},
    {"read_note", R"({"path":"mine.md"})"},
    {"read_note_snapshot", R"({"path":"mine.md"})"},
    {"write_note", R"({"path":"mine.md","content":"x"})"},
    {"write_note_checked", R"({"path":"new.md","content":"x","force":false})"},
    {"write_note_checked", R"({"path":"mine.md","content":"x","force":true})"},
    {"create_note", R"({"directory":"sub","desiredName":"a","content":"x"})"},
    {"create_directory", R"({"path":"made"})"},
    {"rename_entry", R"({"path":"mine.md","newName":"b.md"})"},
    {"rename_note_from_title", R"({"path":"mine.md","title":"b"})"},
    {"move_entry", R"({"path":"mine.md","targetDirectory":"sub"})"},
    {"delete_entry", R"({"path":"sub"})"},
    {"list_attachments", R"({"notePath":"mine.md"})"},
    {"save_attachment_bytes", R"({"notePath":"mine.md","name":"x.bin","data":[1]})"},
    {"delete_attachment", R"({"notePath":"mine.md","name":"pic.png"})"},
    {"read_vault_image", R"({"notePath":"mine.md","reference":"pic.png"})"},
    {"read_vault_image", R"({"notePath":"mine.md","reference":"sub/gone/pic.png"})"},
};

TEST_F(VaultIdentity, EveryCommandIsRefusedOnceThePathNamesAnotherFolder) {
  for (auto swap : {+[](const fs::path& vault, const fs::path& sandbox, const fs::path& outside) {
                      fs::rename(vault, sandbox / "vault-old");
                      fs::create_directory_symlink(outside, vault);
                    },
                    +[](const fs::path& vault, const fs::path& sandbox, const fs::path& outside) {
                      // A real folder, not a link, in the vault's place.
                      fs::rename(vault, sandbox / "vault-old");
                      fs::copy(outside, vault, fs::copy_options::recursive);
                    }}) {
    swap(vault(), sandbox(), outside());
    std::string before = tree_text(vault());
    std::string outside_before = tree_text(outside());
    for (const auto& c : kCalls) {
      auto answer = run(c[0], c[1]);
      EXPECT_FALSE(answer.ok) << c[0] << " " << c[1] << ": " << answer.text;
      EXPECT_EQ(answer.text, kVaultReplaced) << c[0] << " " << c[1];
    }
    auto import = run("import_attachment",
                      args({{"notePath", "mine.md"}, {"sourcePath", (picked() / "file.txt").string()}}));
    EXPECT_EQ(import.text, kVaultReplaced);
    EXPECT_EQ(tree_text(vault()), before);
    EXPECT_EQ(tree_text(outside()), outside_before);
    // The chosen folder itself is untouched too.
    EXPECT_EQ(read_text(sandbox() / "vault-old" / "mine.md"), "my own text");
    // Choosing the path again opens what it names now.
    ASSERT_TRUE(run("choose_vault", args({{"path", vault().string()}})).ok);
    EXPECT_EQ(run("read_note", R"({"path":"mine.md"})").text, "\"#secret outside text\"");
    // Back to the start for the next kind of swap.
    fs::remove_all(vault());
    fs::rename(sandbox() / "vault-old", vault());
    ASSERT_TRUE(run("choose_vault", args({{"path", vault().string()}})).ok);
  }
}

// The recovery copies live in the app's own folder; a text that cannot be
// saved into the vault must still be kept there.
TEST_F(VaultIdentity, RecoveryCopiesAreStillKept) {
  swap_for_link();
  EXPECT_EQ(run("save_recovery_backup", R"({"path":"mine.md","content":"unsaved"})").text, "null");
  auto listed = run("list_recovery_backups");
  EXPECT_NE(listed.text.find("\"unsaved\""), std::string::npos) << listed.text;
}

// A vault folder that was removed answers as before: empty listings.
TEST_F(VaultIdentity, AFolderThatIsGoneIsNotTakenForAnother) {
  fs::remove_all(vault());
  EXPECT_EQ(run("list_notes").text, "[]");
  EXPECT_EQ(run("list_entries").text, "[]");
}

// Between the command's check and the walk's opening of the root: the walk
// checks the folder it opened.
TEST_F(VaultIdentity, TheWalkChecksTheFolderItOpened) {
  auto selected = selected_vault(app().vault_state());
  ASSERT_TRUE(selected.ok());
  swap_for_link();
  auto entries = collect_vault_entries(*selected);
  ASSERT_FALSE(entries.ok());
  EXPECT_EQ(entries.error().message, kVaultReplaced);
  auto hits = search_vault(*selected, "secret");
  ASSERT_FALSE(hits.ok());
  EXPECT_EQ(hits.error().message, kVaultReplaced);
}

// A folder resolved inside the vault and then swapped for a link (to a
// folder outside, or inside) is not opened for writing through the link.
TEST_F(VaultIdentity, AWriteNeverGoesThroughAFolderSwappedForALink) {
  auto selected = selected_vault(app().vault_state());
  ASSERT_TRUE(selected.ok());
  fs::path resolved = vault() / "sub";
  ASSERT_TRUE(open_vault_folder(*selected, resolved).ok());
  fs::rename(resolved, vault() / "sub-old");
  fs::create_directory_symlink(outside() / "sub", resolved);
  std::string outside_before = tree_text(outside());
  auto opened = open_vault_folder(*selected, resolved);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().message, kPathLeavesVault);
  auto deeper = open_vault_folder(*selected, resolved / "deeper");
  ASSERT_FALSE(deeper.ok());
  EXPECT_EQ(deeper.error().message, kPathLeavesVault);
  EXPECT_FALSE(open_vault_folder(*selected, outside()).ok());
  EXPECT_EQ(tree_text(outside()), outside_before);
}

// The reads open what they checked: with a folder (a subfolder or the vault
// folder itself) swapped for a link to an outside folder and back in a tight
// loop, a read answers the vault's own text or an error, never what lies
// outside. Each row races for a bounded while.
TEST_F(VaultIdentity, ReadsNeverReachOutsideThroughAFolderSwappedForALink) {
  write_text(vault() / "sub" / "pic2.png", "inside png");
  write_text(outside() / "sub" / "pic2.png", "OUTSIDE png");
  // A time that no file of the vault has, so a conflict that reports it
  // would have looked outside.
  testing::set_mtime_ms(outside() / "sub" / "inner.md", 1234567890123);
  // Each read, and what its answer would hold had it read the outside file.
  const char* const reads[][3] = {
      {"read_note", R"({"path":"sub/inner.md"})", "outside inner"},
      {"read_note_snapshot", R"({"path":"sub/inner.md"})", "outside inner"},
      {"read_vault_image", R"({"notePath":"sub/inner.md","reference":"pic2.png"})", "T1VUU0lERSBwbmc="},
      // Not beside the note: found by name in the vault.
      {"read_vault_image", R"({"notePath":"mine.md","reference":"pic2.png"})", "T1VUU0lERSBwbmc="},
      // A checked save that raced may write (the same text), but the time of
      // a conflict is never the outside file's.
      {"write_note_checked", R"({"path":"sub/inner.md","content":"inner","expectedModifiedAt":null,"force":false})",
       "1234567890123"},
  };
  const fs::path swapped[] = {vault() / "sub", vault()};
  for (const fs::path& folder : swapped) {
    fs::path link = sandbox() / "link";
    fs::create_directory_symlink(folder == vault() ? outside() : outside() / "sub", link);
    for (const auto& read : reads) {
      ASSERT_TRUE(run(read[0], read[1]).ok) << read[0];
      std::atomic<bool> stop{false};
      std::thread swapper([&] {
        while (!stop.load()) exchange(folder, link);
      });
      int calls = 0;
      int leaks = 0;
      // At least 200 ms of swaps and at least 50 reads, however slowly the machine runs them.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      while (calls < 50 || std::chrono::steady_clock::now() < until) {
        auto answer = run(read[0], read[1]);
        ++calls;
        if (answer.text.find(read[2]) != std::string::npos) ++leaks;
      }
      stop = true;
      swapper.join();
      // Back to the folder itself, whichever way the last swap left it.
      if (fs::is_symlink(folder)) exchange(folder, link);
      EXPECT_EQ(leaks, 0) << read[0] << " " << read[1] << " through " << folder << ": " << leaks << " of " << calls
                          << " answers held what lies outside";
    }
    fs::remove(link);
  }
  EXPECT_EQ(read_text(outside() / "sub" / "inner.md"), "outside inner");
}

}  // namespace
}  // namespace larkpen
