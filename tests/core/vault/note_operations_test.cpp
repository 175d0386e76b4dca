/*
 * Drives the commands that read, write, create, rename, move and delete notes against a temporary
 * vault with a second folder outside it. A test runs a command with JSON arguments, compares the
 * answered text and then looks at the disk, since a right answer alone does not show that the
 * files are right. Saving goes through a temporary file that is renamed over the note, and a probe
 * called at each step lets tests record the order or stop a forked child there. Tests with links
 * compare the outside folder before and after.
 */
#include "vault/note_operations.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "json/reader.h"
#include "support/vault_sandbox.h"
#include "vault/vault_paths.h"

namespace larkpen {
namespace {

namespace fs = std::filesystem;
using testing::args;
using testing::quoted;
using testing::read_text;
using testing::tree_text;
using testing::write_text;

class NoteOperations : public testing::VaultTest {
 protected:
  // Dereferences the result unchecked, so the file must exist and have a time after the epoch.
  uint64_t time_of(const fs::path& path) { return *modified_time_ms(path); }
  void set_time(const fs::path& path, int64_t seconds) {
    // Sets access and modification time alike, in whole seconds; negative values give times before
    // 1970.
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  std::string checked(const std::string& path, const std::string& content, json::Value expected, bool force) {
    auto answer = run("write_note_checked",
                      args({{"path", path}, {"content", content}, {"expectedModifiedAt", expected}, {"force", force}}));
    // Folds success and failure into one string, so a test can compare either with a single
    // expectation.
    return answer.ok ? answer.text : "error: " + answer.text;
  }
  // Spells out the exact JSON of the answer, including the order of its keys.
  static std::string result(const char* status, uint64_t ms) {
    return std::string("{\"status\":\"") + status + "\",\"modifiedAt\":" + std::to_string(ms) + "}";
  }
};

TEST_F(NoteOperations, CheckedWriteConflictRule) {
  fs::path note = vault() / "n.md";
  struct Case {
    const char* label;
    bool exists;
    int expected;  // 0: the disk time, 1: another time, 2: null
    bool force;
    // Whether the save is expected to go through; otherwise the answer must be a conflict.
    bool writes;
  } cases[] = {
      {"equal time", true, 0, false, true},
      {"different time", true, 1, false, false},
      {"null time", true, 2, false, false},
      {"null time, force", true, 2, true, true},
      {"different time, force", true, 1, true, true},
      {"missing file, null", false, 2, false, true},
      {"missing file, any time", false, 1, false, true},
  };
  for (const auto& c : cases) {
    // The cases share one path, so each starts by removing what the one before it left.
    fs::remove(note);
    if (c.exists) {
      write_text(note, "old");
      // An old time makes the save visible: once the note is replaced, its time can no longer be
      // 1700000000000 ms.
      set_time(note, 1700000000);
    }
    uint64_t disk = c.exists ? time_of(note) : 0;
    // Null against an existing note is a conflict just like a wrong time, so a page that believes
    // it is creating a note cannot overwrite one. With no file on the disk, any expected time lets
    // the save through.
    json::Value expected = c.expected == 0 ? json::Value(disk) : c.expected == 1 ? json::Value(uint64_t{5}) : json::Value();
    std::string answer = checked("n.md", "new", expected, c.force);
    if (c.writes) {
      // Checked first because time_of below dereferences the same result.
      ASSERT_TRUE(modified_time_ms(note).ok()) << c.label << ": " << answer;
      EXPECT_EQ(answer, result("saved", time_of(note))) << c.label;
      EXPECT_EQ(read_text(note), "new") << c.label;
      EXPECT_NE(time_of(note), 1700000000000u) << c.label;
    } else {
      // A conflict reports the time now on the disk and leaves the text as it was.
      EXPECT_EQ(answer, result("conflict", disk)) << c.label;
      EXPECT_EQ(read_text(note), "old") << c.label;
    }
    EXPECT_FALSE(fs::exists(vault() / "n.md.larkpen.tmp")) << c.label;
  }
}

TEST_F(NoteOperations, CheckedWriteArguments) {
  // Builds the full message for one argument, so the cases below list just the key and the reason.
  auto invalid = [](const char* key, const std::string& reason) {
    return std::string("invalid args `") + key + "` for command `write_note_checked`: " + reason;
  };
  struct Case {
    // With several keys missing the first one, path, is named. force must be present, and the time
    // must be a non-negative integer or null, so neither -1 nor the string "5" is converted.
    std::string arguments, expected;
  } cases[] = {
      {R"({"path":"n.md","content":"x","expectedModifiedAt":null})",
       invalid("force", "command write_note_checked missing required key force")},
      {R"({"content":"x"})", invalid("path", "command write_note_checked missing required key path")},
      {R"({"path":"n.md","content":"x","expectedModifiedAt":-1,"force":false})",
       invalid("expectedModifiedAt", "invalid value: integer `-1`, expected u64")},
      {R"({"path":"n.md","content":"x","expectedModifiedAt":"5","force":false})",
       invalid("expectedModifiedAt", "invalid type: string \"5\", expected u64")},
  };
  for (const auto& c : cases) {
    auto answer = run("write_note_checked", c.arguments);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, c.expected);
  }
  EXPECT_FALSE(fs::exists(vault() / "n.md"));
  // expectedModifiedAt may be left out, which counts as null, and the unknown key "app" is
  // ignored.
  auto saved = run("write_note_checked", R"({"path":"n.md","content":"x","force":false,"app":1})");
  EXPECT_EQ(saved.text, result("saved", time_of(vault() / "n.md")));
}

TEST_F(NoteOperations, SavesInARowWithTheAnsweredTime) {
  // The folder Plans does not exist yet; the save creates it.
  auto first = json::parse(checked("Plans/Week.md", "one", json::Value(), false));
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->find("status")->as_string(), "saved");
  // Sends back the time the first save answered. This works without force only if that is exactly
  // the time of the note on the disk after the rename; a time taken any earlier could make the
  // page's own next save a conflict.
  auto second = json::parse(checked("Plans/Week.md", "two", *first->find("modifiedAt"), false));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->find("status")->as_string(), "saved");
  EXPECT_EQ(read_text(vault() / "Plans" / "Week.md"), "two");
  auto snapshot = json::parse(run("read_note_snapshot", R"({"path":"Plans/Week.md"})").text);
  EXPECT_EQ(*snapshot->find("modifiedAt"), *second->find("modifiedAt"));
}

TEST_F(NoteOperations, TimesBeforeTheEpoch) {
  fs::path note = vault() / "old.md";
  write_text(note, "x");
  set_time(note, -100);
  // The time is answered as an unsigned number and cannot express one before the epoch. Reading a
  // snapshot and saving without force both need it and fail; a forced save does not, and its fresh
  // file has an ordinary time again.
  EXPECT_EQ(run("read_note_snapshot", R"({"path":"old.md"})").text, "second time provided was later than self");
  EXPECT_EQ(checked("old.md", "y", json::Value(), false), "error: second time provided was later than self");
  EXPECT_EQ(read_text(note), "x");
  std::string forced = checked("old.md", "y", json::Value(), true);
  EXPECT_EQ(forced, result("saved", time_of(note)));
}

TEST_F(NoteOperations, WriteRefusesOtherFilesAndKeepsTheNoteOnAFailedRename) {
  EXPECT_EQ(run("write_note", R"({"path":"a.txt","content":"x"})").text, "只能写入 Markdown 文件");
  write_text(vault() / "Plan.MD", "old");
  // The extension is accepted in any case, and "null" is the answer of a command that has nothing
  // to return.
  EXPECT_EQ(run("write_note", R"({"path":"Plan.MD","content":"new"})").text, "null");
  EXPECT_EQ(read_text(vault() / "Plan.MD"), "new");
  // A folder in the note's place: the rename fails, its temporary file goes.
  fs::create_directories(vault() / "d.md" / "inner");
  EXPECT_EQ(run("write_note", R"({"path":"d.md","content":"x"})").text, "Is a directory (os error 21)");
  EXPECT_FALSE(fs::exists(vault() / "d.md.larkpen.tmp"));
  EXPECT_TRUE(fs::is_directory(vault() / "d.md" / "inner"));
}

TEST_F(NoteOperations, SaveKeepsTheNotesPermissions) {
  write_text(vault() / "private.md", "secret");
  fs::permissions(vault() / "private.md", fs::perms::owner_read | fs::perms::owner_write);
  // The note is replaced by a newly created file, which would get default permissions unless those
  // of the old note were carried over.
  EXPECT_EQ(run("write_note", R"({"path":"private.md","content":"still secret"})").text, "null");
  EXPECT_EQ(fs::status(vault() / "private.md").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read_text(vault() / "private.md"), "still secret");
}

TEST_F(NoteOperations, StaleTemporaryFileIsReplacedNeverFollowed) {
  write_text(vault() / "n.md", "old");
  // Longer than the new text on purpose: writing over it without truncating would leave its tail
  // in the note.
  write_text(vault() / "n.md.larkpen.tmp", "stale half-written text that is longer");
  EXPECT_EQ(run("write_note", R"({"path":"n.md","content":"new"})").text, "null");
  EXPECT_EQ(read_text(vault() / "n.md"), "new");
  // A link planted under the temporary name must not carry the text outside.
  fs::create_symlink(outside() / "secret.md", vault() / "n.md.larkpen.tmp");
  // Taken after the link is planted, so any write that went through the link would change the
  // comparison below.
  std::string before = tree_text(outside());
  EXPECT_EQ(run("write_note", R"({"path":"n.md","content":"newer"})").text, "null");
  EXPECT_EQ(read_text(vault() / "n.md"), "newer");
  EXPECT_EQ(tree_text(outside()), before);
  EXPECT_FALSE(fs::exists(vault() / "n.md.larkpen.tmp"));
  // fs::exists follows links and reports false for a dangling one, so a link left behind needs its
  // own check.
  EXPECT_FALSE(fs::is_symlink(vault() / "n.md.larkpen.tmp"));
}

TEST_F(NoteOperations, WritingThroughALinkedNoteReplacesTheLinkOnly) {
  fs::create_symlink(outside() / "secret.md", vault() / "linked.md");
  std::string before = tree_text(outside());
  // Renaming over a link replaces the directory entry and not its target, so the note becomes an
  // ordinary file and secret.md keeps its text.
  EXPECT_EQ(run("write_note", R"({"path":"linked.md","content":"mine"})").text, "null");
  EXPECT_EQ(tree_text(outside()), before);
  EXPECT_FALSE(fs::is_symlink(vault() / "linked.md"));
  EXPECT_EQ(read_text(vault() / "linked.md"), "mine");
}

// The probes are plain functions with no state of their own, so the recorded steps and the step to
// stop at live in globals.
std::vector<ReplaceStep> g_steps;
ReplaceStep g_stop_at;
void record_step(ReplaceStep step) { g_steps.push_back(step); }
void stop_at_step(ReplaceStep step) {
  if (step == g_stop_at) _exit(0);  // as abrupt as a crash: no cleanup runs
}

TEST_F(NoteOperations, WriteFlushesBeforeItReplaces) {
  // Emptied first, and the probe is taken off right after the save, so the list holds the steps of
  // this one write.
  g_steps.clear();
  set_replace_probe(&record_step);
  auto answer = run("write_note", R"({"path":"n.md","content":"text"})");
  set_replace_probe(nullptr);
  EXPECT_EQ(answer.text, "null");
  // Flushed has to come before Replaced. If the rename reached the disk before the text did, a
  // power cut could leave the note's name on an empty or partial file.
  EXPECT_EQ(g_steps, (std::vector<ReplaceStep>{ReplaceStep::TempCreated, ReplaceStep::HalfWritten,
                                                 ReplaceStep::Written, ReplaceStep::Flushed,
                                                 ReplaceStep::Replaced}));
}

TEST_F(NoteOperations, SaveInterruptedAtAnyStepLeavesOldOrNewText) {
  const std::string old_text = "old text of the note";
  const std::string new_text = "the new text, longer than the old one";
  for (auto step : {ReplaceStep::TempCreated, ReplaceStep::HalfWritten, ReplaceStep::Written,
                    ReplaceStep::Flushed, ReplaceStep::Replaced}) {
    write_text(vault() / "n.md", old_text);
    // Set before fork, so the child inherits it in its copy of the memory.
    g_stop_at = step;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The body directly: the child has only this thread.
      set_replace_probe(&stop_at_step);
      (void)write_note(app().vault_state(), "n.md", new_text);
      // Reached only if the write returned without hitting the wanted step. The parent expects
      // exit code 0, so a step that is never reported fails the test instead of passing unnoticed.
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << static_cast<int>(step);
    std::string left = read_text(vault() / "n.md");
    // The rename is the single moment of change: stopped at any earlier step, the note holds its
    // old text in full, and from Replaced on the new one.
    EXPECT_EQ(left, step == ReplaceStep::Replaced ? new_text : old_text) << static_cast<int>(step);
    // The next save is not disturbed by what the interrupted one left behind.
    EXPECT_EQ(run("write_note", args({{"path", "n.md"}, {"content", "after"}})).text, "null");
    EXPECT_EQ(read_text(vault() / "n.md"), "after");
    // The four earlier stops can leave a temporary file behind; the following save must take over
    // its name and remove it.
    EXPECT_FALSE(fs::exists(vault() / "n.md.larkpen.tmp"));
  }
}

TEST_F(NoteOperations, CreateNoteNames) {
  fs::create_directories(vault() / "f");
  write_text(vault() / "f" / "Plan.md", "");
  write_text(vault() / "f" / "Plan 1.md", "");
  // "Plan" and "Plan 1" are taken, so the first free number is 2. The next call asks for " Plan.md
  // ": blanks and extension are dropped before numbering, which gives "Plan 3.md" and not
  // "Plan.md.md".
  EXPECT_EQ(run("create_note", R"({"directory":"f","desiredName":"Plan","content":"a"})").text, quoted("f/Plan 2.md"));
  EXPECT_EQ(run("create_note", R"({"directory":"f","desiredName":" Plan.md ","content":"b"})").text,
            quoted("f/Plan 3.md"));
  EXPECT_EQ(read_text(vault() / "f" / "Plan 3.md"), "b");
  // A blank directory means the vault's root. In the next call the backslash is read as a
  // separator, the folders x and y are created, and the empty name becomes Untitled.
  EXPECT_EQ(run("create_note", R"({"directory":"  ","desiredName":"Root","content":""})").text, quoted("Root.md"));
  EXPECT_EQ(run("create_note", R"({"directory":"x\\y","desiredName":"","content":""})").text,
            quoted("x/y/Untitled.md"));
  // A link to a folder inside the vault answers the real folder's path.
  fs::create_directory_symlink(vault() / "f", vault() / "alias");
  EXPECT_EQ(run("create_note", R"({"directory":"alias","desiredName":"Via","content":""})").text, quoted("f/Via.md"));
  // A dangling link holds its name: the next number is used.
  fs::create_symlink(vault() / "nowhere.md", vault() / "f" / "Held.md");
  EXPECT_EQ(run("create_note", R"({"directory":"f","desiredName":"Held","content":""})").text, quoted("f/Held 1.md"));
  EXPECT_TRUE(fs::is_symlink(vault() / "f" / "Held.md"));
  // A leading dot would hide the note from the listings; a name that cleans
  // to nothing is Untitled, never "." or "..".
  EXPECT_EQ(run("create_note", R"({"directory":"g","desiredName":".hidden","content":""})").text,
            quoted("g/hidden.md"));
  EXPECT_EQ(run("create_note", R"({"directory":"g","desiredName":"..\u00a0..","content":""})").text,
            quoted("g/Untitled.md"));
  // Shows that the note created from ".hidden" really appears in the listing.
  auto listed = run("list_notes").text;
  EXPECT_NE(listed.find(R"("path":"g/hidden.md")"), std::string::npos) << listed;
}

TEST_F(NoteOperations, CreateNoteWhenEveryNameIsTaken) {
  fs::create_directories(vault() / "full");
  for (int i = 0; i < kUniqueNameCandidates; ++i) {
    // Names come from the same function the command uses, starting at 0, so the loop fills exactly
    // the candidates that would be tried.
    FILE* f = fopen((vault() / "full" / note_name_candidate("N", i)).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
  }
  EXPECT_EQ(run("create_note", R"({"directory":"full","desiredName":"N","content":""})").text,
            "无法生成唯一的笔记文件名");
  write_text(vault() / "full" / "x.md", "");
  // Frees a single name. Renaming by title searches the same candidates, so x.md takes "N
  // 9999.md"; that fills the folder again, and y.md gets the error.
  fs::remove(vault() / "full" / "N 9999.md");
  EXPECT_EQ(run("rename_note_from_title", R"({"path":"full/x.md","title":"N"})").text, quoted("full/N 9999.md"));
  write_text(vault() / "full" / "y.md", "");
  EXPECT_EQ(run("rename_note_from_title", R"({"path":"full/y.md","title":"N"})").text, "无法生成唯一的笔记文件名");
}

TEST_F(NoteOperations, CreateDirectoryMakesTheTrimmedName) {
  EXPECT_EQ(run("create_directory", R"({"path":"  New folder  "})").text, "null");
  EXPECT_TRUE(fs::is_directory(vault() / "New folder"));
  // The name inside the path is trimmed too, here of ideographic spaces, and not merely the ends
  // of the whole path.
  EXPECT_EQ(run("create_directory", R"({"path":"New folder/\u3000Inner\u3000"})").text, "null");
  EXPECT_TRUE(fs::is_directory(vault() / "New folder" / "Inner"));
  // Reads the name back from the disk, so it is compared as stored.
  EXPECT_EQ(fs::directory_iterator(vault() / "New folder")->path().filename(), "Inner");
}

TEST_F(NoteOperations, RenameEntry) {
  fs::create_directories(vault() / "Docs");
  write_text(vault() / "Docs" / "a.md", "a");
  EXPECT_EQ(run("rename_entry", R"({"path":"Docs/a.md","newName":"  b.md "})").text, quoted("Docs/b.md"));
  EXPECT_EQ(read_text(vault() / "Docs" / "b.md"), "a");
  // Renaming the folder takes its content along; the note is found under the new path without
  // being touched itself.
  EXPECT_EQ(run("rename_entry", R"({"path":"Docs","newName":"Papers"})").text, quoted("Papers"));
  EXPECT_TRUE(fs::exists(vault() / "Papers" / "b.md"));
  // A dangling link holds a name too.
  fs::create_symlink(vault() / "nowhere", vault() / "Papers" / "taken.md");
  // A check that follows links would call the name free, and the rename would then silently
  // replace the link.
  EXPECT_EQ(run("rename_entry", R"({"path":"Papers/b.md","newName":"taken.md"})").text, "同名文件或文件夹已经存在");
  EXPECT_TRUE(fs::exists(vault() / "Papers" / "b.md"));
}

TEST_F(NoteOperations, RenameNoteFromTitle) {
  write_text(vault() / "Plan.md", "p");
  write_text(vault() / "Other.md", "o");
  EXPECT_EQ(run("rename_note_from_title", R"({"path":"./Plan.md","title":"x"})").text, "路径不能离开 Vault");
  // The title gives the current name: the path comes back exactly as sent.
  EXPECT_EQ(run("rename_note_from_title", R"({"path":"a/../Plan.md","title":"Plan"})").text, "路径不能离开 Vault");
  // The trimmed title equals the current name, so nothing is renamed and the answer even keeps the
  // trailing "/.".
  EXPECT_EQ(run("rename_note_from_title", R"({"path":"Plan.md/.","title":" Plan "})").text, quoted("Plan.md/."));
  // A taken title gets a number, as in create_note, instead of replacing the other note.
  EXPECT_EQ(run("rename_note_from_title", R"({"path":"Plan.md","title":"Other"})").text, quoted("Other 1.md"));
  EXPECT_EQ(read_text(vault() / "Other 1.md"), "p");
  EXPECT_EQ(read_text(vault() / "Other.md"), "o");
  // Characters such as ":" and "?" become "-", one for one, and the next call drops the leading
  // dot, which would hide the note.
  EXPECT_EQ(run("rename_note_from_title", R"({"path":"Other 1.md","title":"Week: 1?"})").text, quoted("Week- 1-.md"));
  EXPECT_EQ(run("rename_note_from_title", R"({"path":"Week- 1-.md","title":".secret"})").text, quoted("secret.md"));
}

TEST_F(NoteOperations, MoveEntry) {
  fs::create_directories(vault() / "a" / "inner");
  fs::create_directories(vault() / "ab");
  write_text(vault() / "a" / "n.md", "n");
  // "ab" begins with the text "a" but is not inside it.
  EXPECT_EQ(run("move_entry", R"({"path":"a","targetDirectory":"ab"})").text, quoted("ab/a"));
  // A blank target means the vault's root. The last move sends the note back with backslashes in
  // the target, and the answer uses forward slashes.
  EXPECT_EQ(run("move_entry", R"({"path":"ab/a/n.md","targetDirectory":"  "})").text, quoted("n.md"));
  EXPECT_EQ(read_text(vault() / "n.md"), "n");
  EXPECT_EQ(run("move_entry", R"({"path":"n.md","targetDirectory":"ab\\a\\inner"})").text, quoted("ab/a/inner/n.md"));
}

TEST_F(NoteOperations, LinksAreMovedRenamedAndDeletedThemselves) {
  fs::create_directories(vault() / "real" / "sub");
  write_text(vault() / "real" / "keep.md", "keep");
  fs::create_directory_symlink(vault() / "real", vault() / "alias");
  fs::create_symlink(vault() / "real" / "keep.md", vault() / "shortcut.md");
  fs::create_directories(vault() / "box");

  // If the link were resolved first, the folder "real" would be renamed instead and alias2 would
  // be no link.
  EXPECT_EQ(run("rename_entry", R"({"path":"alias","newName":"alias2"})").text, quoted("alias2"));
  EXPECT_TRUE(fs::is_symlink(vault() / "alias2"));
  EXPECT_TRUE(fs::is_directory(vault() / "real" / "sub"));

  EXPECT_EQ(run("rename_note_from_title", R"({"path":"shortcut.md","title":"Short"})").text, quoted("Short.md"));
  // Renaming by title also acts on the link, so keep.md stays under its own name in "real".
  EXPECT_TRUE(fs::is_symlink(vault() / "Short.md"));
  EXPECT_TRUE(fs::exists(vault() / "real" / "keep.md"));

  // Moving the link into the folder it points to moves the link.
  EXPECT_EQ(run("move_entry", R"({"path":"alias2","targetDirectory":"real/sub"})").text, quoted("real/sub/alias2"));
  EXPECT_TRUE(fs::is_symlink(vault() / "real" / "sub" / "alias2"));

  // Deletes the entry that links to a folder; following it would remove "real" with all its notes.
  EXPECT_EQ(run("delete_entry", R"({"path":"real/sub/alias2"})").text, "null");
  EXPECT_FALSE(fs::exists(vault() / "real" / "sub" / "alias2"));
  EXPECT_EQ(run("delete_entry", R"({"path":"Short.md"})").text, "null");
  EXPECT_EQ(read_text(vault() / "real" / "keep.md"), "keep");
}

TEST_F(NoteOperations, DeleteFolderNeverFollowsLinksInside) {
  fs::create_directories(vault() / "trash" / "deep");
  write_text(vault() / "trash" / "deep" / "n.md", "x");
  // One link to a folder deep inside and one to a file further up, so both the recursion and the
  // removal of single entries are put to the test.
  fs::create_directory_symlink(outside(), vault() / "trash" / "deep" / "to-outside");
  fs::create_symlink(outside() / "secret.md", vault() / "trash" / "secret-link.md");
  std::string before = tree_text(outside());
  EXPECT_EQ(run("delete_entry", R"({"path":"trash"})").text, "null");
  EXPECT_FALSE(fs::exists(vault() / "trash"));
  // Compares names and contents outside, so a file deleted or emptied through either link would
  // show.
  EXPECT_EQ(tree_text(outside()), before);
  write_text(vault() / "f.md", "x");
  EXPECT_EQ(run("delete_entry", R"({"path":"f.md"})").text, "null");
  EXPECT_FALSE(fs::exists(vault() / "f.md"));
  EXPECT_TRUE(fs::is_directory(vault()));
}

}  // namespace
}  // namespace larkpen
