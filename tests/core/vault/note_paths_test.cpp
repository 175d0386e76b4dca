// Path cases through the note commands: each answer, and that nothing outside
// the vault changed (links included).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <vector>

#include "support/vault_sandbox.h"
#include "json/reader.h"
#include "vault/note_operations.h"
#include "vault/vault_paths.h"

namespace larkpen {
namespace {

namespace fs = std::filesystem;
using testing::args;
using testing::quoted;
using testing::read_text;
using testing::tree_text;
using testing::write_text;

// Marks a table cell where the command must succeed. expect() then checks only that the answer is
// ok, so this word is never compared with the answer's text.
constexpr const char* kOk = "ok";

// Table tests pair the two helpers: populate() puts the vault into a known state, then expect()
// runs one command and compares both folders with their state just before it. A command that
// succeeds may change the vault, so a case must not start from what the previous one left.
class NotePaths : public testing::VaultTest {
 protected:
  // a/n.md, plus links that lead out of the vault and back to its root.
  void populate() {
    // Empties the vault but keeps the folder itself, which must exist or the iterator throws.
    // remove_all deletes a link rather than what it leads to, so clearing "out" and "self" leaves
    // their targets alone. The outside folder is not rebuilt here, so damage to it would carry
    // over into later cases.
    for (const auto& entry : fs::directory_iterator(vault())) fs::remove_all(entry.path());
    fs::create_directories(vault() / "a");
    write_text(vault() / "a" / "n.md", "note");
    fs::create_directory_symlink(outside(), vault() / "out");
    fs::create_symlink(outside() / "secret.md", vault() / "secret.md");
    // This link makes the vault contain itself: "self/a/n.md" is another way to a/n.md, while
    // "self" alone is the root, which must not be renamed, deleted or used as a move target.
    fs::create_directory_symlink(vault(), vault() / "self");
  }

  void expect(const std::string& command, const std::string& arguments, const std::string& expected,
              const std::string& label) {
    // Both trees are taken as text before the command runs, since there is nothing to compare with
    // afterwards.
    std::string outside_before = tree_text(outside());
    std::string vault_before = tree_text(vault());
    auto answer = run(command, arguments);
    if (expected == kOk) {
      EXPECT_TRUE(answer.ok) << command << " " << label << ": " << answer.text;
    } else {
      // These checks do not stop the test, so a wrong answer still lets the tree comparisons below
      // report whether anything was changed too.
      EXPECT_FALSE(answer.ok) << command << " " << label << ": " << answer.text;
      EXPECT_EQ(answer.text, expected) << command << " " << label;
      EXPECT_EQ(tree_text(vault()), vault_before) << command << " " << label << " changed the vault";
    }
    // Checked for successes as well as refusals: writing "secret.md" succeeds although it is a
    // link to an outside file, and only this line shows that the file behind the link kept its
    // text.
    EXPECT_EQ(tree_text(outside()), outside_before) << command << " " << label << " changed something outside";
  }
};

// The rows show that refusals depend on the command. For "secret.md", reading is refused because
// the link leads outside, writing succeeds with the outside file untouched, and deleting is
// refused. For "out/new/x.md", reading and deleting answer that nothing is there, while writing,
// which would have to create it, answers that the path leaves the vault. A "." inside a path is
// accepted, as in "a/./n.md", but a leading one is not.
TEST_F(NotePaths, EachPathCaseThroughReadWriteAndDelete) {
  // An absolute path to a file that exists, so its refusal cannot come from the file being
  // missing.
  std::string outside_file = (outside() / "secret.md").string();
  struct Case {
    std::string path, read, write, remove;
  } cases[] = {
      {outside_file, "路径不能离开 Vault", "路径不能离开 Vault", "路径不能离开 Vault"},
      {"C:\\x.md", "无效的相对路径", "无效的相对路径", "无效的相对路径"},
      {"", "无效的相对路径", "无效的相对路径", "无效的相对路径"},
      {" \t ", "无效的相对路径", "无效的相对路径", "无效的相对路径"},
      {"C:x.md", "路径不能离开 Vault", "路径不能离开 Vault", "路径不能离开 Vault"},
      {"\\\\server\\share\\x.md", "无效的相对路径", "无效的相对路径", "无效的相对路径"},
      {"\\a\\n.md", "路径不能离开 Vault", "路径不能离开 Vault", "路径不能离开 Vault"},
      {"/a/n.md", "路径不能离开 Vault", "路径不能离开 Vault", "路径不能离开 Vault"},
      {"./a/n.md", "路径不能离开 Vault", "路径不能离开 Vault", "路径不能离开 Vault"},
      {"../outside/secret.md", "路径不能离开 Vault", "路径不能离开 Vault", "路径不能离开 Vault"},
      {"a/../../outside/secret.md", "路径不能离开 Vault", "路径不能离开 Vault", "路径不能离开 Vault"},
      {"a/./n.md", kOk, kOk, kOk},
      {"a\\n.md", kOk, kOk, kOk},
      {"out/secret.md", "只能读取 Vault 中的 Markdown 文件", "路径不能离开 Vault", "路径不能离开或覆盖 Vault 根目录"},
      {"out/deep/x.md", "只能读取 Vault 中的 Markdown 文件", "路径不能离开 Vault", "路径不能离开或覆盖 Vault 根目录"},
      {"out/new/x.md", "笔记不存在", "路径不能离开 Vault", "目标不存在"},
      {"secret.md", "只能读取 Vault 中的 Markdown 文件", kOk, "路径不能离开或覆盖 Vault 根目录"},
      {"self", "只能读取 Vault 中的 Markdown 文件", "只能写入 Markdown 文件", "路径不能离开或覆盖 Vault 根目录"},
      {"self/a/n.md", kOk, kOk, kOk},
      {"missing.md", "笔记不存在", kOk, "目标不存在"},
  };
  // A NUL byte would cut the name short at the system call: refused instead.
  std::string with_nul = std::string("a/x") + '\0' + "/n.md";
  // The NUL is appended as a character because a literal holding it would end there when turned
  // into a string. Here it sits in the file name, above in a folder name; cut short, the two would
  // become "a/n" and "a/x".
  std::string with_nul_name = std::string("a/n") + '\0' + ".md";
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({with_nul, "笔记不存在", "Invalid argument (os error 22)", "目标不存在"});
  all.push_back({with_nul_name, "笔记不存在", "Invalid argument (os error 22)", "目标不存在"});
  for (const auto& c : all) {
    // The vault is rebuilt before each of the four commands, not once per row. Otherwise the write
    // to "missing.md" would create the note, and the delete after it would succeed instead of
    // answering that the target does not exist.
    populate();
    // The brackets keep an empty or blank path visible in a failure message.
    expect("read_note", args({{"path", c.path}}), c.read, "[" + c.path + "]");
    populate();
    expect("write_note", args({{"path", c.path}, {"content", "new"}}), c.write, "[" + c.path + "]");
    populate();
    // A forced save must answer as the plain write does, so both share the write column.
    expect("write_note_checked", args({{"path", c.path}, {"content", "new"}, {"force", true}}), c.write,
           "[" + c.path + "]");
    populate();
    expect("delete_entry", args({{"path", c.path}}), c.remove, "[" + c.path + "]");
  }
  // The outside folder never gained the folder that the write above asked for.
  EXPECT_FALSE(fs::exists(outside() / "new"));
}

// A checked save looks at nothing on disk before containment is settled: a
// path that leads out of the vault never answers a conflict carrying the
// time of a file outside it.
TEST_F(NotePaths, ACheckedSaveSettlesContainmentFirst) {
  struct Case {
    std::string path, expected;  // the error, or the status of the answer
  } cases[] = {
      {"out/secret.md", "路径不能离开 Vault"},
      {"out/deep/x.md", "路径不能离开 Vault"},
      {"out/new/x.md", "路径不能离开 Vault"},
      {"../outside/secret.md", "路径不能离开 Vault"},
      // A link to a file outside: the save replaces the link, as when forced.
      {"secret.md", "saved"},
  };
  for (const auto& c : cases) {
    // This `expected` is the modification time sent with the save, not the answer in c.expected.
    // The notes were only just written, so 0 cannot be their time: a time check made before
    // containment would surface as a conflict.
    for (const json::Value& expected : {json::Value(), json::Value(uint64_t{0})}) {
      // Needed for each time value as well, because saving "secret.md" replaces the link and the
      // second round would otherwise meet an ordinary file.
      populate();
      std::string arguments =
          args({{"path", c.path}, {"content", "new"}, {"expectedModifiedAt", expected}, {"force", false}});
      std::string outside_before = tree_text(outside());
      auto answer = run("write_note_checked", arguments);
      std::string got = answer.text;
      // A refusal is plain text and a success is JSON, so the status is taken out of the latter
      // and one comparison serves both.
      if (answer.ok) got = json::read<WriteNoteResult>(answer.text)->status;
      EXPECT_EQ(got, c.expected) << c.path;
      EXPECT_EQ(tree_text(outside()), outside_before) << c.path;
    }
  }
}

// The vault folder removed while open: every command that would write, and
// every look-up of an entry, says so; nothing makes the folder again, and a
// recovery copy still keeps the text.
TEST_F(NotePaths, AVaultFolderThatIsGoneIsNamedAndNeverMadeAgain) {
  // populate() lists the vault folder and so has to run before the removal; the loop below cannot
  // call it again.
  populate();
  fs::remove_all(vault());
  // There is no expected column, because all rows must give the same answer.
  struct Case {
    std::string command, arguments;
  } cases[] = {
      {"write_note", args({{"path", "a/n.md"}, {"content", "text"}})},
      {"write_note_checked", args({{"path", "a/n.md"}, {"content", "text"}, {"expectedModifiedAt", 1}, {"force", false}})},
      {"write_note_checked", args({{"path", "new.md"}, {"content", "text"}, {"force", true}})},
      {"create_note", args({{"directory", ""}, {"desiredName", "x"}, {"content", ""}})},
      {"create_note", args({{"directory", "a/b"}, {"desiredName", "x"}, {"content", ""}})},
      {"create_directory", args({{"path", "a"}})},
      {"read_note", args({{"path", "a/n.md"}})},
      {"read_note_snapshot", args({{"path", "a/n.md"}})},
      {"rename_entry", args({{"path", "a/n.md"}, {"newName", "m.md"}})},
      {"move_entry", args({{"path", "a/n.md"}, {"targetDirectory", ""}})},
      {"delete_entry", args({{"path", "a"}})},
      {"list_attachments", args({{"notePath", "a/n.md"}})},
      {"save_attachment_bytes", R"({"notePath":"a/n.md","name":"x.png","data":[1]})"},
  };
  for (const auto& c : cases) {
    auto answer = run(c.command, c.arguments);
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_EQ(answer.text, "Vault 目录已不存在") << c.command << " " << c.arguments;
    // Checked after each command, so the one that brought the folder back is named and later rows
    // do not run unnoticed against a recreated vault.
    EXPECT_FALSE(fs::exists(vault())) << c.command;
  }
  // Listing entries is the exception: a missing vault gives an empty list, not an error.
  EXPECT_EQ(run("list_entries").text, "[]");
  auto kept = run("save_recovery_backup", args({{"path", "a/n.md"}, {"content", "unsaved text"}}));
  EXPECT_TRUE(kept.ok) << kept.text;
  EXPECT_NE(run("list_recovery_backups").text.find("unsaved text"), std::string::npos);
}

TEST_F(NotePaths, ReadAnswersTheTextAndSnapshotTheTime) {
  populate();
  EXPECT_EQ(run("read_note", R"({"path":"a/n.md"})").text, quoted("note"));
  // The extension is matched without regard to letter case.
  write_text(vault() / "Plan.MD", "upper");
  EXPECT_EQ(run("read_note", R"({"path":"Plan.MD"})").text, quoted("upper"));
  // The file exists, so the refusal is about its extension. For a missing note, below, the two
  // commands word their answers differently.
  write_text(vault() / "t.txt", "x");
  EXPECT_EQ(run("read_note", R"({"path":"t.txt"})").text, "只能读取 Vault 中的 Markdown 文件");
  EXPECT_EQ(run("read_note_snapshot", R"({"path":"t.txt"})").text, "只能读取 Vault 中的 Markdown 文件");
  EXPECT_EQ(run("read_note", R"({"path":"gone.md"})").text, "笔记不存在");
  EXPECT_EQ(run("read_note_snapshot", R"({"path":"gone.md"})").text, "目标不存在");
  // The bytes FF and FE never occur in valid UTF-8, so the text is refused rather than passed on
  // altered.
  write_text(vault() / "bad.md", "\xFF\xFE");
  EXPECT_EQ(run("read_note", R"({"path":"bad.md"})").text, "stream did not contain valid UTF-8");
  // Opening a pipe for reading normally waits for a writer, and none comes here, so a command that
  // simply opened it would hang the test. The .md name gets it past the extension check.
  ASSERT_EQ(mkfifo((vault() / "pipe.md").c_str(), 0600), 0);
  EXPECT_EQ(run("read_note", R"({"path":"pipe.md"})").text, "Invalid argument (os error 22)");
  EXPECT_EQ(run("read_note_snapshot", R"({"path":"pipe.md"})").text, "Invalid argument (os error 22)");
  fs::create_directories(vault() / "dir.md");
  EXPECT_EQ(run("read_note", R"({"path":"dir.md"})").text, "Is a directory (os error 21)");
  // The raw string hands both backslashes to the JSON reader, which makes them one, so the path
  // received is a\n.md and must reach a/n.md.
  auto snapshot = run("read_note_snapshot", R"({"path":"a\\n.md"})");
  ASSERT_TRUE(snapshot.ok) << snapshot.text;
  // Read after the snapshot, which is sound because nothing writes the note in between.
  auto ms = modified_time_ms(vault() / "a" / "n.md");
  EXPECT_EQ(snapshot.text, "{\"content\":\"note\",\"modifiedAt\":" + std::to_string(*ms) + "}");
}

TEST_F(NotePaths, RefusalsOfCreateRenameMoveAndDelete) {
  // Some rows fix which refusal wins. Moving "a" into "a/n.md" answers that the target is not a
  // folder, not that it lies inside "a". The new name " .x " is refused for its dot, so the blanks
  // around it do not hide it.
  struct Case {
    std::string command, arguments, expected;
  } cases[] = {
      {"create_directory", R"({"path":"missing/x"})", "父目录不存在"},
      {"create_directory", R"({"path":"a/.hidden"})", "名称不能为空、包含路径分隔符或以点开头"},
      {"create_directory", R"({"path":"a/  "})", "名称不能为空、包含路径分隔符或以点开头"},
      {"create_directory", R"({"path":"a"})", "File exists (os error 17)"},
      {"create_directory", R"({"path":"out/x"})", "路径不能离开 Vault"},
      {"create_directory", R"({"path":""})", "无效的相对路径"},
      {"create_note", R"({"directory":"out","desiredName":"x","content":""})", "路径不能离开 Vault"},
      {"create_note", R"({"directory":"out/new/deeper","desiredName":"x","content":""})", "路径不能离开 Vault"},
      {"create_note", R"({"directory":"../outside","desiredName":"x","content":""})", "路径不能离开 Vault"},
      {"create_note", R"({"directory":"a/n.md","desiredName":"x","content":""})", "File exists (os error 17)"},
      {"rename_entry", R"({"path":"a/n.md","newName":"n.md"})", "同名文件或文件夹已经存在"},
      {"rename_entry", R"({"path":"a/n.md","newName":" .x "})", "名称不能为空、包含路径分隔符或以点开头"},
      {"rename_entry", R"({"path":"a/n.md","newName":"b/c.md"})", "名称不能为空、包含路径分隔符或以点开头"},
      {"rename_entry", R"({"path":"a/gone.md","newName":"x.md"})", "目标不存在"},
      {"rename_entry", R"({"path":"","newName":"x"})", "无效的相对路径"},
      {"rename_entry", R"({"path":"self","newName":"x"})", "路径不能离开或覆盖 Vault 根目录"},
      {"rename_entry", R"({"path":"out","newName":"x"})", "路径不能离开或覆盖 Vault 根目录"},
      {"rename_note_from_title", R"({"path":"a","title":"x"})", "只能重命名 Markdown 文件"},
      {"rename_note_from_title", R"({"path":"a/gone.md","title":"x"})", "目标不存在"},
      {"rename_note_from_title", R"({"path":"out/secret.md","title":"x"})", "路径不能离开或覆盖 Vault 根目录"},
      {"move_entry", R"({"path":"a/n.md","targetDirectory":"a"})", "目标目录中已存在同名项目"},
      {"move_entry", R"({"path":"a","targetDirectory":"a"})", "不能把文件夹移动到自身内部"},
      {"move_entry", R"({"path":"a","targetDirectory":"a/sub"})", "不能把文件夹移动到自身内部"},
      {"move_entry", R"({"path":"a","targetDirectory":"a/n.md"})", "移动目标不是文件夹"},
      {"move_entry", R"({"path":"a","targetDirectory":"./x"})", "路径不能离开 Vault"},
      {"move_entry", R"({"path":"a","targetDirectory":"out"})", "路径不能离开或覆盖 Vault 根目录"},
      {"move_entry", R"({"path":"a","targetDirectory":"gone"})", "目标不存在"},
      {"move_entry", R"({"path":"a/n.md","targetDirectory":"self"})", "路径不能离开或覆盖 Vault 根目录"},
      {"move_entry", R"({"path":"a","targetDirectory":""})", "目标目录中已存在同名项目"},
      {"delete_entry", R"({"path":""})", "无效的相对路径"},
      {"delete_entry", R"({"path":"a/gone.md"})", "目标不存在"},
      {"delete_entry", R"({"path":"out"})", "路径不能离开或覆盖 Vault 根目录"},
  };
  for (const auto& c : cases) {
    populate();
    // populate() does not make this folder. With it, the move of "a" into "a/sub" has a real
    // target and must be refused for lying inside itself, not for being missing.
    fs::create_directories(vault() / "a" / "sub");
    expect(c.command, c.arguments, c.expected, c.arguments);
  }
}

// A note where a folder is expected: the commands answer the system's own
// error for the folder that is not one, as creating there would; an
// attachment below it does not exist.
TEST_F(NotePaths, AFileWhereAFolderShouldBe) {
  const std::string not_a_folder = "Not a directory (os error 20)";
  // The source file exists, so the import can fail only because of the note's folder.
  const std::string source = (outside() / "secret.md").string();
  struct Case {
    std::string command, arguments, expected;
  } cases[] = {
      {"create_directory", R"({"path":"a/n.md/x"})", not_a_folder},
      {"list_attachments", R"({"notePath":"a/n.md/x.md"})", not_a_folder},
      {"import_attachment", args({{"notePath", "a/n.md/x.md"}, {"sourcePath", source}}), not_a_folder},
      {"save_attachment_bytes", R"({"notePath":"a/n.md/x.md","name":"x.png","data":[1]})", not_a_folder},
      {"delete_attachment", R"({"notePath":"a/n.md/x.md","name":"x.png"})", "附件不存在"},
  };
  for (const auto& c : cases) {
    populate();
    expect(c.command, c.arguments, c.expected, c.arguments);
  }
}

}  // namespace
}  // namespace larkpen
