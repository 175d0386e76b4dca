/*
 * Runs the attachment commands by name against a real vault in a temporary folder and compares the
 * answers, mostly as exact JSON text, so member order, sizes and error wording are all fixed here.
 * A test lays out files through VaultFixture, builds arguments with args or save_args, and then
 * checks the answer and often the disk as well. VaultFixture chooses its vault when constructed;
 * tests about the order of checks use a bare TestApp, which has none chosen.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "base/base64.h"
#include "vault/attachments.h"
#include "vault/vault_walk.h"
#include "support/vault_fixture.h"

namespace larkpen {
namespace {

using testing::read_text;
using testing::args;
using testing::VaultFixture;

// Growing an empty file fills it with zero bytes, so a file at a size limit is made without
// building its content in memory.
void make_sized_file(const std::filesystem::path& path, uint64_t size) {
  testing::write_text(path, "");
  std::filesystem::resize_file(path, size);
}

// Splices the byte array in by hand instead of building millions of JSON values: the closing brace
// of the args text is cut off, the data member added and the object closed again. Size 3 with 'z'
// gives "data":[122,122,122], and size 0 gives an empty array.
std::string save_args(std::string_view note, std::string_view name, size_t size, char fill = 'x') {
  std::string out = args({{"notePath", note}, {"name", name}});
  out.pop_back();
  out += R"(,"data":[)";
  // The cast keeps a fill above 127 from turning into a negative number where char is signed.
  std::string item = std::to_string(static_cast<unsigned char>(fill)) + ",";
  out.reserve(out.size() + size * item.size() + 2);
  for (size_t i = 0; i < size; ++i) out += item;
  // Drops the comma after the last item; with no items the last character is the opening bracket,
  // which has to stay.
  if (size > 0) out.pop_back();
  return out + "]}";
}

// ---- list_attachments ----

TEST(ListAttachments, TopLevelNoteListsTheRootsOrdinaryFiles) {
  VaultFixture v;
  testing::TempDir outside;
  v.write("note.md", "x");
  v.write("Other.MD", "x");
  v.write("b.png", "12");
  v.write("A.pdf", "1");
  v.write("c.TXT", "123");
  v.write(".env", "secret");
  v.write("note.md.larkpen.tmp", "partial");
  // The temporary-file suffix is matched with its case, so unlike note.md.larkpen.tmp this one is
  // listed.
  v.write("shown.LARKPEN.TMP", "case differs");
  v.mkdir("folder");
  v.link("link.png", v.root() / "b.png");
  // Left out are both Markdown files (in either case), the dot file, the temporary file, the
  // folder and the link, even though the link leads to a listed file.
  EXPECT_EQ(v.run("list_attachments", args({{"notePath", "note.md"}})).text,
            R"([{"name":"A.pdf","size":1,"isImage":false},{"name":"b.png","size":2,"isImage":true},)"
            R"({"name":"c.TXT","size":3,"isImage":false},{"name":"shown.LARKPEN.TMP","size":12,"isImage":false}])");
}

TEST(ListAttachments, NoteFolderRules) {
  VaultFixture v;
  testing::TempDir outside;
  v.write("sub/photo.JPEG", "x");
  v.link("out", outside.path());
  // The note itself need not exist; its folder is what gets listed.
  EXPECT_EQ(v.run("list_attachments", args({{"notePath", "sub/missing-note.md"}})).text,
            R"([{"name":"photo.JPEG","size":1,"isImage":true}])");
  EXPECT_EQ(v.run("list_attachments", args({{"notePath", "nowhere/n.md"}})).text, "笔记目录不存在");
  // "out" looks like a folder inside the vault and is refused because the link leads outside,
  // while "../n.md" below is refused with the wording for the path itself.
  EXPECT_EQ(v.run("list_attachments", args({{"notePath", "out/n.md"}})).text, "附件目录不能离开 Vault");
  EXPECT_EQ(v.run("list_attachments", args({{"notePath", "../n.md"}})).text, "路径不能离开 Vault");
}

TEST(ImageNames, Extensions) {
  for (auto name : {"a.png", "a.JPG", "a.jpeg", "a.Gif", "a.webp", "a.avif", "a.bmp", "a.SVG", "a.b.png"}) {
    EXPECT_TRUE(is_image_name(name)) << name;
  }
  // A name that is only ".png" has no extension, and in "a.png.txt" only the last one counts.
  for (auto name : {"png", ".png", "a.pngx", "a.tiff", "a.png.txt", "a"}) EXPECT_FALSE(is_image_name(name)) << name;
}

// ---- import_attachment ----

TEST(ImportAttachment, CopiesUnderTheNextFreeName) {
  VaultFixture v;
  testing::TempDir picked;
  testing::write_text(picked.path() / "photo.png", "PNGDATA");
  testing::write_text(picked.path() / "README", "read me");
  auto import = [&](const char* name) {
    return v.run("import_attachment",
                 args({{"notePath", "Plans/Week.md"}, {"sourcePath", (picked.path() / name).native()}}));
  };
  v.mkdir("Plans");
  EXPECT_EQ(import("photo.png").text, R"({"name":"photo.png","size":7,"isImage":true})");
  // The number goes before the extension, or at the end of a name such as README that has none.
  EXPECT_EQ(import("photo.png").text, R"({"name":"photo 1.png","size":7,"isImage":true})");
  EXPECT_EQ(import("README").text, R"({"name":"README","size":7,"isImage":false})");
  EXPECT_EQ(import("README").text, R"({"name":"README 1","size":7,"isImage":false})");
  EXPECT_EQ(read_text(v.root() / "Plans/photo 1.png"), "PNGDATA");
}

TEST(ImportAttachment, SanitizesTheNameAndStoresMarkdownAsANote) {
  VaultFixture v;
  testing::TempDir picked;
  testing::write_text(picked.path() / "Q3 plan?.pdf", "pdf");
  testing::write_text(picked.path() / "draft.md", "# draft");
  auto import = [&](const char* name) {
    return v.run("import_attachment", args({{"notePath", "n.md"}, {"sourcePath", (picked.path() / name).native()}}));
  };
  EXPECT_EQ(import("Q3 plan?.pdf").text, R"({"name":"Q3 plan-.pdf","size":3,"isImage":false})");
  EXPECT_EQ(import("draft.md").text, R"({"name":"draft.md","size":7,"isImage":false})");
  // draft.md was stored under its own name, but the list leaves Markdown files out, so only the
  // PDF shows, with its question mark turned into a dash.
  EXPECT_EQ(v.run("list_attachments", args({{"notePath", "n.md"}})).text,
            R"([{"name":"Q3 plan-.pdf","size":3,"isImage":false}])");
}

TEST(ImportAttachment, FromTheSameFolderMakesACopy) {
  VaultFixture v;
  v.write("pic.png", "p");
  // The source already holds its own name in the target folder, so the copy moves on to the next
  // free one instead of overwriting the file it reads.
  EXPECT_EQ(v.run("import_attachment", args({{"notePath", "n.md"}, {"sourcePath", (v.root() / "pic.png").native()}})).text,
            R"({"name":"pic 1.png","size":1,"isImage":true})");
}

TEST(ImportAttachment, Refusals) {
  VaultFixture v;
  testing::TempDir picked;
  auto import = [&](const std::filesystem::path& source) {
    return v.run("import_attachment", args({{"notePath", "n.md"}, {"sourcePath", source.native()}})).text;
  };
  EXPECT_EQ(import(picked.path() / "missing.png"), "所选附件不存在");
  EXPECT_EQ(import(picked.path()), "所选附件不是文件");
  // Opening a pipe for reading normally waits for a writer, so the kind of file has to be checked
  // before an ordinary open, or this test would hang.
  ASSERT_EQ(mkfifo((picked.path() / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(import(picked.path() / "pipe"), "所选附件不是文件");
  // None of the refusals leaves an entry that the list would show.
  EXPECT_EQ(v.run("list_attachments", args({{"notePath", "n.md"}})).text, "[]");
}

TEST(ImportAttachment, FiftyMebibyteLimit) {
  VaultFixture v;
  testing::TempDir picked;
  // The limit is inclusive: 52428800 bytes (50 * 1024 * 1024) pass and one more byte is refused.
  make_sized_file(picked.path() / "exact.bin", kMaxImportedAttachment);
  make_sized_file(picked.path() / "over.bin", kMaxImportedAttachment + 1);
  auto import = [&](const char* name) {
    return v.run("import_attachment", args({{"notePath", "n.md"}, {"sourcePath", (picked.path() / name).native()}})).text;
  };
  EXPECT_EQ(import("over.bin"), "附件超过 50 MB 限制");
  EXPECT_EQ(import("exact.bin"), R"({"name":"exact.bin","size":52428800,"isImage":false})");
  EXPECT_EQ(std::filesystem::file_size(v.root() / "exact.bin"), kMaxImportedAttachment);
  // A refused import does not leave a file under the target name.
  EXPECT_FALSE(std::filesystem::exists(v.root() / "over.bin"));
}

// ---- save_attachment_bytes ----

TEST(SaveAttachmentBytes, StoresBytesUnderAFreeName) {
  VaultFixture v;
  v.write("a/image.png", "old");
  EXPECT_EQ(v.run("save_attachment_bytes", save_args("a/n.md", "image.png", 3, 'z')).text,
            R"({"name":"image 1.png","size":3,"isImage":true})");
  EXPECT_EQ(read_text(v.root() / "a/image 1.png"), "zzz");
  EXPECT_EQ(read_text(v.root() / "a/image.png"), "old");
  // Nothing usable remains of "..", so the fallback name is taken; an empty file is accepted too.
  EXPECT_EQ(v.run("save_attachment_bytes", save_args("a/n.md", "..", 0)).text,
            R"({"name":"Attachment","size":0,"isImage":false})");
  EXPECT_EQ(std::filesystem::file_size(v.root() / "a/Attachment"), 0u);
  // A network or verbatim path as the name: its last component.
  v.mkdir("b");
  // All three names reduce to x.png in the same folder, so the answers also show the numbering:
  // x.png, x 1.png, x 2.png.
  std::vector<std::string> answers;
  for (const char* name : {"\\\\server\\share\\x.png", "//server/share/x.png", "\\\\?\\C:\\x.png"}) {
    answers.push_back(v.run("save_attachment_bytes", save_args("b/n.md", name, 1)).text);
  }
  EXPECT_EQ(answers, (std::vector<std::string>{R"({"name":"x.png","size":1,"isImage":true})",
                                               R"({"name":"x 1.png","size":1,"isImage":true})",
                                               R"({"name":"x 2.png","size":1,"isImage":true})"}));
}

// Names from outside are stored so that the list shows them as they read:
// no dot-named file the list hides, no direction control that turns a name
// around, and both ways in (a dropped file, a picked one) alike.
TEST(SaveAttachmentBytes, NamesFromOutsideAreListedAndDeletable) {
  VaultFixture v;
  testing::TempDir picked;
  testing::write_text(picked.path() / ".profile", "p");
  testing::write_text(picked.path() / "scan\u202Efdp.exe", "e");
  // Leading blanks and dots are stripped, so "  ..hidden.txt" becomes hidden.txt, and direction
  // controls are dropped without the dash that a question mark gets.
  struct Case {
    std::string command, name, stored;
  } cases[] = {
      {"save_attachment_bytes", ".bashrc", "bashrc"},
      {"save_attachment_bytes", "  ..hidden.txt", "hidden.txt"},
      {"save_attachment_bytes", "invoice\u202Efdp.exe", "invoicefdp.exe"},
      {"save_attachment_bytes", "\u2067photo\u2069.png", "photo.png"},
      {"import_attachment", ".profile", "profile"},
      {"import_attachment", "scan\u202Efdp.exe", "scanfdp.exe"},
  };
  for (const auto& c : cases) {
    // Each name is stored, looked up in the list and then deleted under its stored form, which
    // shows that delete accepts what the other two commands report.
    auto answer = c.command == "save_attachment_bytes"
                      ? v.run(c.command, save_args("n.md", c.name, 1))
                      : v.run(c.command, args({{"notePath", "n.md"}, {"sourcePath", (picked.path() / c.name).string()}}));
    EXPECT_NE(answer.text.find("\"name\":\"" + c.stored + "\""), std::string::npos) << c.name << ": " << answer.text;
    EXPECT_NE(v.run("list_attachments", args({{"notePath", "n.md"}})).text.find("\"" + c.stored + "\""),
              std::string::npos)
        << c.name;
    EXPECT_EQ(v.run("delete_attachment", args({{"notePath", "n.md"}, {"name", c.stored}})).text, "null") << c.name;
  }
}

TEST(SaveAttachmentBytes, TwentyMebibyteLimitComesFirst) {
  // With no vault chosen, getting the size message shows that the size is checked before the vault
  // is looked at.
  testing::TestApp no_vault;
  std::string over = save_args("n.md", "big.bin", kMaxDroppedAttachment + 1);
  EXPECT_EQ(testing::call(no_vault.app(), "save_attachment_bytes", over).text,
            "拖放或剪贴板附件超过 20 MB 限制，请使用附件面板上传");
  VaultFixture v;
  EXPECT_EQ(v.run("save_attachment_bytes", save_args("n.md", "big.bin", kMaxDroppedAttachment)).text,
            R"({"name":"big.bin","size":20971520,"isImage":false})");
}

// ---- delete_attachment ----

TEST(DeleteAttachment, RemovesOnlyWhatTheListShows) {
  VaultFixture v;
  testing::TempDir outside;
  v.write("n.md", "note");
  v.write("n.md.larkpen.tmp", "temp");
  v.write("pic.png", "p");
  v.write("sub/inner.png", "i");
  testing::write_text(outside.path() / "target.png", "keep");
  v.link("link.png", outside.path() / "target.png");
  v.link("dangling.png", outside.path() / "gone.png");
  auto remove = [&](std::string_view name) {
    return v.run("delete_attachment", args({{"notePath", "n.md"}, {"name", name}})).text;
  };
  const std::string invalid_name = "名称不能为空、包含路径分隔符或以点开头";
  // These three are refused for their spelling alone, with either kind of slash; the names after
  // them are well formed and get answers that depend on the disk.
  EXPECT_EQ(remove("sub/inner.png"), invalid_name);
  EXPECT_EQ(remove("sub\\inner.png"), invalid_name);
  EXPECT_EQ(remove(".hidden"), invalid_name);
  EXPECT_EQ(remove("missing.png"), "附件不存在");
  // From here on the names exist, but the list would not show them: a folder, a note, a temporary
  // file and links.
  EXPECT_EQ(remove("sub"), "无效的附件路径");
  EXPECT_EQ(remove("n.md"), "无效的附件路径");
  EXPECT_EQ(remove("n.md.larkpen.tmp"), "无效的附件路径");
  EXPECT_EQ(remove("link.png"), "无效的附件路径");
  // A dangling link gets the same answer as a working one, not the one for a missing file, so the
  // link itself is examined and not its target.
  EXPECT_EQ(remove("dangling.png"), "无效的附件路径");
  EXPECT_EQ(read_text(outside.path() / "target.png"), "keep");
  EXPECT_TRUE(std::filesystem::exists(v.root() / "n.md"));
  EXPECT_TRUE(std::filesystem::exists(v.root() / "n.md.larkpen.tmp"));
  EXPECT_EQ(remove("pic.png"), "null");
  EXPECT_FALSE(std::filesystem::exists(v.root() / "pic.png"));
}

TEST(DeleteAttachment, NameIsCheckedBeforeTheVault) {
  testing::TestApp no_vault;
  // The bad name is reported although no vault is chosen; only a valid name gets as far as the
  // vault check below.
  EXPECT_EQ(testing::call(no_vault.app(), "delete_attachment", R"({"notePath":"n.md","name":"a/b"})").text,
            "名称不能为空、包含路径分隔符或以点开头");
  EXPECT_EQ(testing::call(no_vault.app(), "delete_attachment", R"({"notePath":"n.md","name":"a"})").text,
            "尚未选择 Vault");
}

// ---- read_vault_image ----

std::string data_url(std::string_view mime, std::string_view bytes) {
  // The command answers with a JSON string, so the quotes are part of the expected text.
  return "\"data:" + std::string(mime) + ";base64," + base64_encode(bytes) + "\"";
}

class VaultImages : public ::testing::Test {
 protected:
  std::string read(std::string_view note, std::string_view reference) {
    return v.run("read_vault_image", args({{"notePath", note}, {"reference", reference}})).text;
  }
  VaultFixture v;
};

TEST_F(VaultImages, BesideTheNoteWithTheBarCut) {
  v.write("Notes/img/shot.PNG", "\x89PNG\r\n");
  // The leading blank goes, and so does everything from the bar on, which leaves img/shot.PNG
  // relative to the note's folder.
  EXPECT_EQ(read("Notes/n.md", " img/shot.PNG|300x200"), data_url("image/png", "\x89PNG\r\n"));
  EXPECT_EQ(read("Notes/n.md", "img/./shot.PNG"), data_url("image/png", "\x89PNG\r\n"));
}

// Each file holds the same three bytes, "img", so the type can only come from the extension, whose
// case does not matter.
TEST_F(VaultImages, MimeTypeFromTheReference) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.jpg", "image/jpeg"}, {"a.JPEG", "image/jpeg"}, {"a.gif", "image/gif"}, {"a.webp", "image/webp"},
      {"a.avif", "image/avif"}, {"a.bmp", "image/bmp"},  {"a.svg", "image/svg+xml"}};
  for (const auto& [name, mime] : cases) {
    v.write(name, "img");
    EXPECT_EQ(read("n.md", name), data_url(mime, "img")) << name;
  }
}

TEST_F(VaultImages, ElsewhereInTheVaultByExactName) {
  v.write("one/pic.png", "first");
  v.write("two/pic.png", "second");
  v.write(".hidden/secret.png", "hidden");
  v.write("node_modules/mod.png", "module");
  v.write("Case.png", "case");
  std::string first;
  // Which pic.png is met first is not assumed: the same walk is run here, stopped at the first
  // match by returning false, and the command has to agree with it.
  EXPECT_TRUE(walk_vault(v.root(), WalkFilter::Images, [&](const WalkEntry& entry) {
                if (entry.name() != "pic.png") return true;
                first = testing::read_text(v.root() / std::string(entry.relative()));
                return false;
              }).ok());
  EXPECT_EQ(read("notes/n.md", "pic.png"), data_url("image/png", first));
  // The folder in the reference does not exist, yet the file is found by its last component, and
  // node_modules is searched like other folders. Dot folders are not, as the next check shows.
  EXPECT_EQ(read("n.md", "elsewhere/mod.png"), data_url("image/png", "module"));
  EXPECT_EQ(read("n.md", "secret.png"), "null");
  // Only Case.png exists, and the search by name does not ignore case.
  EXPECT_EQ(read("n.md", "case.png"), "null");
}

TEST_F(VaultImages, ReferencesThatAreNotTaken) {
  v.write("a.png", "a");
  v.write("a.txt", "a");
  // A null answer means no image, not an error. Nothing is left before the bar in the first two; a
  // leading "./", a ".." anywhere and an absolute path are not taken although a.png exists; a.txt
  // exists but is no image.
  for (auto reference : {"", "  |a.png", "./a.png", "../a.png", "x/../a.png", "/a.png", "a.txt", "missing.png"}) {
    EXPECT_EQ(read("n.md", reference), "null") << reference;
  }
  EXPECT_EQ(read("../n.md", "a.png"), "路径不能离开 Vault");
  // An empty reference alone gives null, so the error shows that the note path is checked first.
  EXPECT_EQ(read("", ""), "无效的相对路径");
}

TEST_F(VaultImages, OutsideTheVaultIsRefused) {
  testing::TempDir outside;
  testing::write_text(outside.path() / "out.png", "o");
  // The link's own name lies inside the vault, so the refusal depends on where it leads, and it is
  // an error instead of null.
  v.link("out.png", outside.path() / "out.png");
  EXPECT_EQ(read("n.md", "out.png"), "图片路径不能离开 Vault");
}

TEST_F(VaultImages, TwentyMebibytePreviewLimit) {
  make_sized_file(v.root() / "exact.png", kMaxPreviewImage);
  make_sized_file(v.root() / "over.png", kMaxPreviewImage + 1);
  EXPECT_EQ(read("n.md", "over.png"), "图片超过 20 MB 预览限制");
  auto answer = read("n.md", "exact.png");
  // Base64 writes 4 characters for every 3 bytes begun, hence the rounding up: 4 bytes give (4 +
  // 2) / 3 * 4 = 8. Only the length is compared, plus the prefix and both quotes.
  EXPECT_EQ(answer.size(), std::string("\"data:image/png;base64,\"").size() + (kMaxPreviewImage + 2) / 3 * 4);
}

}  // namespace
}  // namespace larkpen
