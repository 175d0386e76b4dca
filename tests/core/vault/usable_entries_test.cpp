// Every entry the listings report can be read, saved, renamed, moved and
// deleted through the path it is reported under, through the command table
// as the page calls it; what the page's path rules cannot name is not
// listed; no two rows share a path; and nothing outside the vault changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"
#include "support/console.h"
#include "support/vault_sandbox.h"
#include "vault/attachments.h"
#include "vault/note_listing.h"
#include "vault/note_operations.h"

namespace larkpen {
namespace {

namespace fs = std::filesystem;
using testing::args;
using testing::read_list;
using testing::read_text;
using testing::write_text;

// Each entry below the folder (links not followed) with its kind and content.
std::map<std::string, std::string> entries_of(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    std::string relative = it->path().lexically_relative(folder).native();
    if (it->is_symlink()) {
      entries[relative] = "-> " + fs::read_symlink(it->path()).native();
    } else if (it->is_directory()) {
      entries[relative] = "/";
    } else {
      entries[relative] = "= " + read_text(it->path());
    }
  }
  return entries;
}

// The entries whose kind or content differ between two snapshots.
std::set<std::string> changed(const std::map<std::string, std::string>& before,
                              const std::map<std::string, std::string>& after) {
  std::set<std::string> names;
  for (const auto& [name, value] : before) {
    auto it = after.find(name);
    if (it == after.end() || it->second != value) names.insert(name);
  }
  for (const auto& [name, value] : after) {
    if (!before.contains(name)) names.insert(name);
  }
  return names;
}

class UsableEntries : public testing::VaultTest {
 protected:
  // One entry of each kind: names the page can address, and names it
  // cannot (a drive-like top-level name, a backslash, text that is not
  // UTF-8, a blank top-level folder) and links that dangle, lead outside or
  // lead to what is not a note.
  void populate() {
    for (const auto& entry : fs::directory_iterator(vault())) fs::remove_all(entry.path());
    write_text(vault() / "plain.md", "plain");
    write_text(vault() / " lead.md", "leading blank");
    write_text(vault() / "Folder" / "inner.md", "inner");
    write_text(vault() / "Folder" / "photo.png", "png");
    write_text(vault() / "sub" / "a:b.md", "colon below the top");
    fs::create_directories(vault() / "Target");
    fs::create_directory_symlink(vault() / "Folder", vault() / "dir-link.md");
    fs::create_symlink(vault() / "Folder" / "inner.md", vault() / "note-link.md");
    write_text(vault() / "plain.txt", "not a note");
    fs::create_symlink(vault() / "plain.txt", vault() / "txt-link.md");
    // A file "x\y.md" beside the folder "x" holding "y.md": one row, x/y.md.
    write_text(vault() / "x" / "y.md", "the folder's note");
    write_text(vault() / "x\\y.md", "the backslash note");
    // Not addressable by the page's path rules.
    write_text(vault() / "a:b.md", "drive-like");
    write_text(vault() / "Q:" / "in.md", "in a drive-like folder");
    write_text(vault() / "back\\slash.md", "backslash");
    write_text(vault() / "dir\\name" / "in.md", "in a backslash folder");
    write_text(vault() / "bad\xff.md", "not UTF-8");
    write_text(vault() / "\u3000" / "in.md", "in a blank folder");
    fs::create_symlink(vault() / "gone.md", vault() / "dangling.md");
    fs::create_symlink(outside() / "secret.md", vault() / "outside-link.md");
    fs::create_directory_symlink(outside(), vault() / "outside-dir.md");
    // Attachments of Folder/inner.md and of the top-level notes.
    write_text(vault() / "Folder" / "bad\xfe.png", "not UTF-8");
    write_text(vault() / "Folder" / "back\\slash.png", "backslash");
    write_text(vault() / "Folder" / " .png", "a dot behind a blank");
    write_text(vault() / "Folder" / "   ", "blank");
    write_text(vault() / "a:b.png", "drive-like, yet a plain name of its folder");
  }

  std::vector<VaultEntry> entries() { return read_list<VaultEntry>(run("list_entries")); }
  std::vector<NoteSummary> notes() { return read_list<NoteSummary>(run("list_notes")); }
  std::vector<AttachmentInfo> attachments(const std::string& note) {
    return read_list<AttachmentInfo>(run("list_attachments", args({{"notePath", note}})));
  }

  // Runs one command; it must succeed, change nothing outside the vault,
  // and, in the vault, only what `allowed` names (and what lies below it).
  Answer expect_ok(const std::string& command, const std::string& arguments, const std::string& label,
                   const std::set<std::string>& allowed = {}) {
    std::string outside_before = testing::tree_text(outside());
    auto before = entries_of(vault());
    auto answer = run(command, arguments);
    EXPECT_TRUE(answer.ok) << command << " " << label << ": " << answer.text;
    EXPECT_EQ(testing::tree_text(outside()), outside_before) << command << " " << label << " changed the outside";
    if (!allowed.empty()) {
      for (const auto& name : changed(before, entries_of(vault()))) {
        bool inside_allowed = std::any_of(allowed.begin(), allowed.end(), [&](const std::string& a) {
          return name == a || name.starts_with(a + "/");
        });
        EXPECT_TRUE(inside_allowed) << command << " " << label << " changed " << name;
      }
    }
    return answer;
  }

  bool listed(const std::string& path) {
    auto all = entries();
    return std::any_of(all.begin(), all.end(), [&](const VaultEntry& e) { return e.path == path; });
  }
};

TEST_F(UsableEntries, ListsOnlyWhatThePageCanAddressEachOnce) {
  populate();
  std::vector<std::string> paths;
  for (const auto& entry : entries()) paths.push_back(entry.path);
  EXPECT_EQ(paths, (std::vector<std::string>{" lead.md", "Folder", "Folder/inner.md", "note-link.md", "plain.md",
                                             "sub", "sub/a:b.md", "Target", "x", "x/y.md"}));
  std::vector<std::string> note_paths;
  for (const auto& note : notes()) note_paths.push_back(note.path);
  std::sort(note_paths.begin(), note_paths.end());
  EXPECT_EQ(note_paths, (std::vector<std::string>{" lead.md", "Folder/inner.md", "plain.md", "sub/a:b.md", "x/y.md"}));
  std::set<std::string> unique(paths.begin(), paths.end());
  EXPECT_EQ(unique.size(), paths.size());

  std::vector<std::string> names;
  for (const auto& a : attachments("Folder/inner.md")) names.push_back(a.name);
  EXPECT_EQ(names, std::vector<std::string>{"photo.png"});
  names.clear();
  for (const auto& a : attachments("plain.md")) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a:b.png", "plain.txt"}));
}

TEST_F(UsableEntries, EveryListedEntryWorksThroughItsListedPath) {
  populate();
  auto listed_entries = entries();
  ASSERT_FALSE(listed_entries.empty());
  for (const auto& entry : listed_entries) {
    const std::string& path = entry.path;
    fs::path parent = fs::path(path).parent_path();
    std::string renamed_name = entry.is_directory ? "renamed" : "renamed.md";
    std::string renamed = (parent.empty() ? "" : parent.native() + "/") + renamed_name;
    // The folder it moves to, never itself or its own folder.
    std::string target = path == "Target" ? "Folder" : "Target";
    std::string moved = target + "/" + entry.name;

    if (!entry.is_directory) {
      populate();
      auto text = expect_ok("read_note", args({{"path", path}}), path);
      auto snapshot = expect_ok("read_note_snapshot", args({{"path", path}}), path);
      EXPECT_EQ(text.text, testing::quoted(json::read<NoteSnapshot>(snapshot.text)->content)) << path;
      // A save with the time just read reaches this row's file and no other
      // (for the link, the link itself is replaced: its target stays).
      auto saved = expect_ok("write_note_checked",
                             args({{"path", path},
                                   {"content", "saved " + path},
                                   {"expectedModifiedAt", json::read<NoteSnapshot>(snapshot.text)->modifiedAt},
                                   {"force", false}}),
                             path, {path});
      EXPECT_EQ(json::read<WriteNoteResult>(saved.text)->status, "saved") << path;
      EXPECT_EQ(run("read_note", args({{"path", path}})).text, testing::quoted("saved " + path)) << path;
    }

    populate();
    auto rename = expect_ok("rename_entry", args({{"path", path}, {"newName", renamed_name}}), path,
                            {path, renamed});
    EXPECT_EQ(rename.text, testing::quoted(renamed)) << path;
    EXPECT_TRUE(listed(renamed)) << path;
    EXPECT_FALSE(listed(path)) << path;

    populate();
    auto move = expect_ok("move_entry", args({{"path", path}, {"targetDirectory", target}}), path, {path, moved});
    EXPECT_EQ(move.text, testing::quoted(moved)) << path;
    EXPECT_TRUE(listed(moved)) << path;

    populate();
    expect_ok("delete_entry", args({{"path", path}}), path, {path});
    EXPECT_FALSE(listed(path)) << path;
  }
}

TEST_F(UsableEntries, TheBackslashNoteBesideTheFolderIsNeverReached) {
  populate();
  auto snapshot = run("read_note_snapshot", args({{"path", "x/y.md"}}));
  ASSERT_TRUE(snapshot.ok) << snapshot.text;
  EXPECT_EQ(json::read<NoteSnapshot>(snapshot.text)->content, "the folder's note");
  auto saved = run("write_note_checked", args({{"path", "x/y.md"},
                                              {"content", "edited"},
                                              {"expectedModifiedAt", json::read<NoteSnapshot>(snapshot.text)->modifiedAt},
                                              {"force", false}}));
  ASSERT_TRUE(saved.ok) << saved.text;
  EXPECT_EQ(read_text(vault() / "x" / "y.md"), "edited");
  EXPECT_EQ(read_text(vault() / "x\\y.md"), "the backslash note");
}

TEST_F(UsableEntries, EveryListedAttachmentCanBeDeletedByItsName) {
  for (const std::string note : {"Folder/inner.md", "plain.md"}) {
    populate();
    std::string folder = fs::path(note).parent_path().native();
    for (const auto& attachment : attachments(note)) {
      populate();
      std::string relative = (folder.empty() ? "" : folder + "/") + attachment.name;
      expect_ok("delete_attachment", args({{"notePath", note}, {"name", attachment.name}}), relative, {relative});
      EXPECT_FALSE(fs::exists(vault() / relative)) << relative;
    }
  }
}

// Nothing is given a name the listings would not show.
TEST_F(UsableEntries, NoEntryGetsANameThePageCannotAddress) {
  struct Case {
    std::string command, arguments, expected;
  } cases[] = {
      {"rename_entry", R"({"path":"plain.md","newName":"C:plain.md"})", "Invalid argument (os error 22)"},
      {"create_directory", R"({"path":"R:"})", "路径不能离开 Vault"},
      {"create_directory", R"({"path":"sub/R:"})", "<ok>"},
      {"move_entry", R"({"path":"sub/R:","targetDirectory":""})", "Invalid argument (os error 22)"},
      {"rename_entry", R"({"path":"sub/a:b.md","newName":"c:d.md"})", "<ok>"},
  };
  populate();
  for (const auto& c : cases) {
    auto answer = run(c.command, c.arguments);
    EXPECT_EQ(answer.ok ? "<ok>" : answer.text, c.expected) << c.command << " " << c.arguments;
  }
  EXPECT_FALSE(fs::exists(vault() / "C:plain.md"));
  EXPECT_FALSE(fs::exists(vault() / "R:"));
  EXPECT_TRUE(fs::exists(vault() / "sub" / "R:"));
  EXPECT_TRUE(fs::exists(vault() / "sub" / "c:d.md"));
}

// The explorer's road through the console: every row that list_entries
// gives opens, as the page would open it.
TEST_F(UsableEntries, TheConsoleListsOnlyRowsThatOpen) {
  populate();
  testing::TempDir data_home;
  std::string choose = json::write(json::Value(json::Array{json::Value("choose_vault"),
                                                           json::parse(args({{"path", vault().native()}})).value()}));
  auto listing = testing::run_console(data_home.path(), {choose, R"(["list_entries", {}])"});
  ASSERT_EQ(listing.lines.size(), 2u);
  auto rows = json::parse(listing.lines[1]);
  ASSERT_TRUE(rows.ok() && rows->find("ok") != nullptr) << listing.lines[1];
  std::vector<std::string> calls{choose};
  for (const auto& row : rows->find("ok")->as_array()) {
    if (row.find("isDirectory")->as_bool()) continue;
    calls.push_back(json::write(json::Value(
        json::Array{json::Value("read_note"), json::parse(args({{"path", row.find("path")->as_string()}})).value()})));
  }
  ASSERT_GT(calls.size(), 1u);
  auto reads = testing::run_console(data_home.path(), calls);
  ASSERT_EQ(reads.lines.size(), calls.size());
  for (size_t i = 1; i < calls.size(); ++i) {
    EXPECT_EQ(reads.lines[i].rfind(R"({"ok":)", 0), 0u) << calls[i] << " answered " << reads.lines[i];
  }
}

}  // namespace
}  // namespace larkpen
