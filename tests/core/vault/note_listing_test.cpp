/*
 * Checks what the vault's listings, tag reading and search answer for files laid out in a
 * temporary vault. Many tests write notes through a VaultFixture, run a command by name and
 * compare its JSON text, or the records read_list makes of it; others call the collecting
 * functions, the tag reader or NoteQuery directly. Where an order comes from the file system, the
 * expected order is taken from a second walk of the same folder. For tags and long notes, a plain
 * reading of the whole text is the yardstick for the code that reads in pieces.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <map>
#include <thread>

#include "app/thread_pool.h"
#include "json/reader.h"
#include "json/record.h"
#include "vault/note_listing.h"
#include "vault/note_operations.h"
#include "vault/note_query.h"
#include "vault/note_tags.h"
#include "text/text.h"
#include "vault/vault_walk.h"
#include "support/plain_reading.h"
#include "support/vault_fixture.h"

namespace larkpen {
namespace {

using testing::args;
using testing::read_list;
using testing::VaultFixture;

template <typename T>
std::vector<std::string> paths(const std::vector<T>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.path);
  return out;
}

// The order in which the walk meets the vault's notes (the file system's own).
std::vector<std::string> walk_order(const std::filesystem::path& root) {
  std::vector<std::string> order;
  // The filter keeps files and drops folders, so the result can be compared directly with note
  // paths. It stands for the listing's own order only while the folder is not changed between the
  // two walks.
  EXPECT_TRUE(walk_vault(root, WalkFilter::Vault, [&](const WalkEntry& entry) {
                if (entry.kind() == EntryKind::File) order.emplace_back(entry.relative());
                return true;
              }).ok());
  return order;
}

// Hidden folders, node_modules at any depth (exact name only), dot-notes,
// non-notes and links: what each listing keeps of them.
class ListingFilters : public ::testing::Test {
 protected:
  // The unwanted notes hold "alpha" as well, so a search that strayed into a skipped folder would
  // show up as an extra hit. Node_Modules differs from the skipped name in case alone and must
  // stay. folder-link.md has a note's name but leads to a folder.
  void SetUp() override {
    v.write("a.md", "alpha");
    v.write("B.MD", "bravo");
    v.write("notes.txt", "not a note");
    v.write(".hidden-note.md", "hidden alpha");
    v.write(".obsidian/x.md", "alpha");
    v.write(".git/y.md", "alpha");
    v.write("node_modules/z.md", "alpha");
    v.write("deep/node_modules/w.md", "alpha");
    v.write("Node_Modules/kept.md", "alpha");
    v.mkdir("Empty");
    v.write(outside.path() / "inside-link.md", "alpha");
    v.link("folder-link.md", outside.path());
    v.link("folder-link", outside.path());
    v.link("note-link.md", v.root() / "a.md");
  }
  VaultFixture v;
  // Declared after the vault, so it is destroyed first; by then the links in the vault may dangle.
  testing::TempDir outside;
};

// The order ignores case: by bytes "B.MD" would come before "a.md". "deep" is listed although its
// one child, node_modules, is not.
TEST_F(ListingFilters, EntriesListFoldersAndNotesSortedByPath) {
  auto entries = read_list<VaultEntry>(v.run("list_entries"));
  // A link is listed only when it leads to a note inside the vault, which
  // the page can open; folder-link.md leads to a folder outside it.
  EXPECT_EQ(paths(entries), (std::vector<std::string>{"a.md", "B.MD", "deep", "Empty", "Node_Modules",
                                                     "Node_Modules/kept.md", "note-link.md"}));
  for (const auto& entry : entries) {
    bool folder = entry.path == "deep" || entry.path == "Empty" || entry.path == "Node_Modules";
    EXPECT_EQ(entry.is_directory, folder) << entry.path;
    EXPECT_EQ(entry.name, std::filesystem::path(entry.path).filename().string());
  }
}

// Unlike list_entries, this listing leaves out note-link.md even though it leads to a note in the
// vault. The paths are sorted here because the command orders by time; std::sort compares bytes,
// hence "B.MD" and "Node_Modules" before "a.md".
TEST_F(ListingFilters, NotesAreRegularMarkdownFilesOnly) {
  auto notes = read_list<NoteSummary>(v.run("list_notes"));
  auto listed = paths(notes);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"B.MD", "Node_Modules/kept.md", "a.md"}));
}

// B.MD is walked but holds "bravo", so it gives no hit. Following note-link.md would find the text
// of a.md a second time.
TEST_F(ListingFilters, SearchSeesWhatTheNoteListSees) {
  auto hits = read_list<SearchHit>(v.run("search_notes", args({{"query", "alpha"}})));
  auto found = paths(hits);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"Node_Modules/kept.md", "a.md"}));
}

// The bytes 0xff and 0xfe never occur in UTF-8. inner.md has a valid name of its own, but its path
// runs through a folder that has not, so the folder and everything below it must go.
TEST(Listing, NamesThatAreNotUtf8AreLeftOut) {
  VaultFixture v;
  v.write("ok.md", "x");
  v.write("bad\xff.md", "x");
  v.write("bad\xfe/inner.md", "x");
  EXPECT_EQ(paths(read_list<VaultEntry>(v.run("list_entries"))), std::vector<std::string>{"ok.md"});
  EXPECT_EQ(paths(read_list<NoteSummary>(v.run("list_notes"))), std::vector<std::string>{"ok.md"});
}

TEST(Listing, EntriesVanishingMidWalkAreSkipped) {
  VaultFixture v;
  for (int i = 0; i < 20; ++i) v.write("n" + std::to_string(i) + ".md", "text");
  // The first entry met removes all the others after the folder was listed.
  auto remove_others = [&](std::string_view first) {
    for (int i = 0; i < 20; ++i) {
      std::string name = "n" + std::to_string(i) + ".md";
      if (name != first) std::filesystem::remove(v.root() / name);
    }
  };
  bool done = false;
  // The null second argument means no helper threads. std::exchange returns the old value of done,
  // so the removal runs at the first callback and later callbacks do nothing.
  auto entries = collect_vault_entries(v.root(), nullptr, [&](std::string_view path) {
    if (!std::exchange(done, true)) remove_others(path);
  });
  EXPECT_EQ(entries->size(), 1u);
  // Puts back the nineteen removed notes and rearms the flag, so the note listing meets the same
  // situation as the entry listing did.
  for (int i = 0; i < 20; ++i) v.write("n" + std::to_string(i) + ".md", "text");
  done = false;
  auto notes = collect_note_summaries(v.root(), nullptr, [&](std::string_view path) {
    if (!std::exchange(done, true)) remove_others(path);
  });
  EXPECT_EQ(notes->size(), 1u);
}

TEST(Listing, PipesNamedLikeNotesAreNeverOpened) {
  VaultFixture v;
  v.write("real.md", "needle");
  ASSERT_EQ(mkfifo((v.root() / "pipe.md").c_str(), 0600), 0);
  // Reading the pipe would block the listing for good.
  EXPECT_EQ(paths(read_list<NoteSummary>(v.run("list_notes"))), std::vector<std::string>{"real.md"});
  EXPECT_EQ(paths(read_list<SearchHit>(v.run("search_notes", args({{"query", "needle"}})))),
            std::vector<std::string>{"real.md"});
  EXPECT_EQ(paths(read_list<VaultEntry>(v.run("list_entries"))), std::vector<std::string>{"real.md"});
}

// Three notes share one time to the millisecond and the fourth is 4877 ms newer. Only a stable
// order keeps the three as the walk met them, and since that order belongs to the file system it
// is computed rather than written down.
TEST(Listing, NotesNewestFirstEqualTimesInWalkOrder) {
  VaultFixture v;
  for (auto name : {"one.md", "two.md", "three.md", "four.md"}) v.write(name, "x");
  testing::set_mtime_ms(v.root() / "one.md", 1'700'000'000'123);
  testing::set_mtime_ms(v.root() / "two.md", 1'700'000'005'000);
  testing::set_mtime_ms(v.root() / "three.md", 1'700'000'000'123);
  testing::set_mtime_ms(v.root() / "four.md", 1'700'000'000'123);
  auto notes = read_list<NoteSummary>(v.run("list_notes"));
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0].path, "two.md");
  EXPECT_EQ(notes[0].updated_at, 1'700'000'005'000u);
  std::vector<std::string> tied;
  for (const auto& path : walk_order(v.root())) {
    if (path != "two.md") tied.push_back(path);
  }
  EXPECT_EQ((std::vector<std::string>{notes[1].path, notes[2].path, notes[3].path}), tied);
  EXPECT_EQ(notes[1].updated_at, 1'700'000'000'123u);
}

// Compares the raw JSON, so key names, key order and the absence of further keys are all fixed.
// The title loses just the last extension ("Week.tar.md" gives "Week.tar"), and the tags b and a
// of the front matter are merged with c of the body and sorted.
TEST(Listing, SummaryRecordShape) {
  VaultFixture v;
  v.write("Plans/Week.tar.md", "---\ntags: [b, a]\n---\nbody #c");
  testing::set_mtime_ms(v.root() / "Plans/Week.tar.md", 1234);
  EXPECT_EQ(v.run("list_notes").text,
            R"([{"path":"Plans/Week.tar.md","title":"Week.tar","updatedAt":1234,"tags":["a","b","c"]}])");
}

// 0xe9 announces a three-byte character in UTF-8, but a space or the end of the file follows. One
// note has the bad byte before the searched word, the other after it. Both are still listed, with
// empty tags.
TEST(Listing, NoteThatIsNotUtf8HasNoTagsAndIsNeverFound) {
  VaultFixture v;
  v.write("latin.md", "#tag caf\xe9 findme");
  // The search reads on past its hit: a byte further on still hides the note.
  v.write("late.md", "findme first\n#tag\ncaf\xe9");
  auto notes = read_list<NoteSummary>(v.run("list_notes"));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_TRUE(notes[0].tags.empty());
  EXPECT_TRUE(notes[1].tags.empty());
  EXPECT_EQ(v.run("search_notes", args({{"query", "findme"}})).text, "[]");
}

// Notes longer than one read of the listing (64 KiB): their tags are those
// of the whole text, wherever a fence, a tag or a line end falls.
TEST(Listing, TagsOfLongNotesAreThoseOfTheWholeText) {
  std::string lines;
  // Gives 348,890 bytes of ordinary keys, more than five reads of 64 KiB, so whatever follows them
  // lies several reads away from the opening fence.
  for (int i = 0; i < 20000; ++i) lines += "key" + std::to_string(i) + ": a value\n";
  ASSERT_GT(lines.size(), 4u * 64 * 1024);
  // A closing fence whose "\r" ends the first read and whose "\n" begins the next.
  std::string split_fence = "---\r\ntags: [split]\r\n";
  while (split_fence.size() < 64 * 1024 - 3 - 20) split_fence += "k: v\r\n";
  // The filler line adds five characters around its x's ("p: " and the line end), which brings the
  // text to 64 KiB - 9 + 5 = 65532 bytes. The fence then takes bytes 65532 to 65534, its "\r" is
  // byte 65535, the last of the first read, and its "\n" is byte 65536.
  split_fence += "p: " + std::string(64 * 1024 - 9 - split_fence.size(), 'x') + "\r\n";
  split_fence += "---\r\nbody #after\r\n";
  // Guards the arithmetic above: if the filler changed, the fence could drift off the boundary and
  // the case would pass without testing it.
  ASSERT_EQ(split_fence.find("---\r\nbody"), 64u * 1024 - 3 - 1);
  struct LongNote {
    std::string name;
    std::string text;
    std::vector<std::string> tags;
  };
  // Tags seen early may still have to be dropped: an unclosed front matter turns out to be body
  // text at the end of the note, so "never" goes and "#body" counts, and a bad last byte takes
  // away the "a" already read. The other cases put a tag line, a dash list or a hashtag far behind
  // the start.
  const LongNote notes[] = {
      {"long-front-matter.md", "---\n" + lines + "tags: [deep, Nested]\n---\nbody #tail\n", {"deep", "Nested", "tail"}},
      {"list-after-long-front-matter.md", "---\n" + lines + "tags:\n- one\n- two\n" + lines + "---\n", {"one", "two"}},
      {"unclosed-long-front-matter.md", "---\ntags: [never]\n" + lines + "#body", {"body"}},
      {"long-line-then-tags.md", std::string(300 * 1024, 'x') + " #end\n#next", {"end", "next"}},
      {"split-fence.md", split_fence, {"after", "split"}},
      {"late-invalid-byte.md", "---\ntags: [a]\n---\n" + lines + "\xff\n", {}},
  };
  VaultFixture v;
  for (const auto& note : notes) v.write(note.name, note.text);
  auto listed = read_list<NoteSummary>(v.run("list_notes"));
  ASSERT_EQ(listed.size(), std::size(notes));
  for (const auto& note : notes) {
    // Looks notes up by name, as the listing's order depends on the times at which they were
    // written.
    auto found = std::find_if(listed.begin(), listed.end(), [&](const auto& s) { return s.path == note.name; });
    ASSERT_NE(found, listed.end()) << note.name;
    EXPECT_EQ(found->tags, note.tags) << note.name;
    // Holds the expected tags against the plain reading too, so a wrong expectation is told apart
    // from a fault in reading piece by piece.
    EXPECT_EQ(testing::plain_note_tags(note.text), note.tags) << note.name;
  }
}

// A note larger than a note may be (sparse files, so they cost no disk):
// listed at once with no tags, never read, and opening it answers why.
TEST(HugeNotes, AreListedWithoutTagsAndRefusedInWords) {
  VaultFixture v;
  const std::string front_matter = "---\ntags: [kept]\n---\n";
  v.write("small.md", front_matter);
  // The limit itself still counts as allowed and one byte more does not. uint64_t{4} keeps the
  // shift in 64 bits, where an int would overflow, and gives the three pairs one type, as the
  // braced list requires.
  for (auto [name, size] : {std::pair{"huge.md", uint64_t{4} << 30}, std::pair{"limit.md", kMaxNoteBytes},
                            std::pair{"over.md", kMaxNoteBytes + 1}}) {
    v.write(name, front_matter);
    // Growing the file appends zero bytes after the front matter. Those are valid UTF-8, so
    // limit.md keeps its tag.
    std::filesystem::resize_file(v.root() / name, size);
  }
  auto listed = read_list<NoteSummary>(v.run("list_notes"));
  // A map makes the comparison independent of the listing's order.
  std::map<std::string, std::vector<std::string>> tags;
  for (const auto& note : listed) tags[note.path] = note.tags;
  using Tags = std::vector<std::string>;
  EXPECT_EQ(tags, (std::map<std::string, Tags>{
                      {"huge.md", {}}, {"limit.md", {"kept"}}, {"over.md", {}}, {"small.md", {"kept"}}}));
  for (auto name : {"huge.md", "over.md"}) {
    for (auto command : {"read_note", "read_note_snapshot"}) {
      auto answer = v.run(command, args({{"path", name}}));
      EXPECT_FALSE(answer.ok) << command << " " << name;
      EXPECT_EQ(answer.text, "笔记超过 64 MB 限制，无法打开") << command << " " << name;
    }
  }
  // limit.md holds the word and can be listed with its tag, yet it is no hit: the search has its
  // own, much lower size limit.
  EXPECT_EQ(paths(read_list<SearchHit>(v.run("search_notes", args({{"query", "kept"}})))),
            std::vector<std::string>{"small.md"});
  EXPECT_TRUE(v.run("read_note", args({{"path", "small.md"}})).ok);
}

// A chosen vault whose folder has gone counts as empty and not as an error, unlike the case of no
// chosen vault in the next test.
TEST(Listing, DeletedVaultFolderGivesEmptyArrays) {
  VaultFixture v;
  v.write("a.md", "x");
  std::filesystem::remove_all(v.root());
  EXPECT_EQ(v.run("list_entries").text, "[]");
  EXPECT_EQ(v.run("list_notes").text, "[]");
  EXPECT_EQ(v.run("search_notes", args({{"query", "x"}})).text, "[]");
}

TEST(Listing, EveryListingNeedsAVault) {
  testing::TestApp app;
  for (auto name : {"list_entries", "list_notes"}) EXPECT_EQ(testing::call(app.app(), name).text, "尚未选择 Vault");
  EXPECT_EQ(testing::call(app.app(), "search_notes", R"({"query":"x"})").text, "尚未选择 Vault");
}

// The walks answer from the runtime, never on the thread that delivers the
// page's calls, and a listing asked for after a write has answered sees it.
TEST(Listing, WalksAnswerOffTheCallingThreadAndSeeAnsweredWrites) {
  VaultFixture v;
  v.write("a.md", "alpha");
  for (const std::string name : {"list_entries", "list_notes"}) {
    SCOPED_TRACE(name);
    // force skips the conflict check, so no expected time is needed. The answered modifiedAt is
    // what the listing must report afterwards.
    auto written = v.run("write_note_checked", R"({"path":"a.md","content":")" + name + R"(","force":true})");
    ASSERT_TRUE(written.ok) << written.text;
    auto modified_at = json::parse(written.text)->find("modifiedAt")->as_number().positive;
    // The callback fills both promises by reference from another thread, so the two get() calls
    // below must wait for it before the loop body ends.
    std::promise<std::thread::id> answered_on;
    std::promise<Answer> answer;
    PageCall call{name, json::Object{}, [&](Answer a) {
                    answered_on.set_value(std::this_thread::get_id());
                    answer.set_value(std::move(a));
                  }};
    ASSERT_TRUE(dispatch_command(command_table(), v.app(), call));
    EXPECT_NE(answered_on.get_future().get(), std::this_thread::get_id());
    auto listed = answer.get_future().get();
    ASSERT_TRUE(listed.ok) << listed.text;
    auto entries = json::parse(listed.text)->as_array();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].find("updatedAt")->as_number().positive, modified_at);
  }
}

// ---- Tags ----

struct TagCase {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits and
  // underscores.
  const char* name;
  std::string text;
  std::vector<std::string> tags;
};

class Tags : public ::testing::TestWithParam<TagCase> {};

// The listing reads a note a piece at a time; read a line at a time, or as
// the plain reading of the whole text does, each case gives the same tags.
TEST_P(Tags, FromFrontMatterAndHashtags) {
  const std::string& text = GetParam().text;
  EXPECT_EQ(note_tags(text), GetParam().tags);
  EXPECT_EQ(testing::plain_note_tags(text), GetParam().tags);
  NoteTagReader by_lines;
  for (size_t start = 0; start < text.size();) {
    // Ends the piece just behind the next "\n". With none left, find gives npos, the minimum gives
    // the last index and adding one gives the size: for "a\nb" the pieces end at 2 and 3. Empty
    // text never enters the loop, so size() - 1 cannot wrap.
    size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
    by_lines.read(std::string_view(text).substr(start, end - start));
    start = end;
  }
  EXPECT_EQ(std::move(by_lines).tags(), GetParam().tags);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tags,
    ::testing::Values(
        TagCase{"bracketed_list_and_hashtags",
                "---\ntags: [Work, 'side project', #idea]\n---\nBody #Work and #later.\n",
                {"idea", "later", "side project", "Work"}},
        TagCase{"dash_list_until_other_key", "---\ntags:\n  - a\n  - 'b'\n  - '#c'\ntitle: x\n---\n", {"a", "b", "c"}},
        TagCase{"dash_list_ends_at_empty_line", "---\ntags:\n- a\n\n- b\n---\n", {"a"}},
        TagCase{"dash_list_skips_empty_items", "---\ntags:\n- \n- ''\n- x\n---\n", {"x"}},
        TagCase{"words_split_at_blank_and_comma", "---\ntags: a b,c\n---\n", {"a", "b", "c"}},
        TagCase{"unclosed_bracket_is_words", "---\ntags: [a, b\n---\n", {"[a", "b"}},
        TagCase{"key_in_any_case_and_indented", "---\n  TAGS: x\n---\n", {"x"}},
        TagCase{"only_first_tags_line", "---\ntags: one\ntags: two\n---\n", {"one"}},
        TagCase{"crlf_line_ends", "---\r\ntags: [a]\r\n---\r\n#b\r\n", {"a", "b"}},
        TagCase{"blank_line_before_front_matter", "\n---\ntags: x\n---\n#y", {"y"}},
        TagCase{"byte_order_mark_before_front_matter", "\xEF\xBB\xBF---\ntags: x\n---\n#y", {"y"}},
        TagCase{"unclosed_front_matter", "---\ntags: x\n", {}},
        TagCase{"hashtag_forms", "#2024 #项目/计划 #tag? #a_b-c (#paren) \"#quoted\"", {"2024", "a_b-c", "paren", "quoted", "tag", "项目/计划"}},
        TagCase{"not_hashtags", "# ## #a#b #a.b x#y #", {}},
        TagCase{"hashtag_at_end_of_text_and_after_ideographic_space", "word\u3000#end", {"end"}},
        TagCase{"ascii_case_duplicates_first_form_wins", "#Todo #todo #TODO", {"Todo"}},
        TagCase{"non_ascii_case_variants_both_stay", "#Über #über", {"Über", "über"}},
        TagCase{"front_matter_tags_count_as_hashtag_text_too", "---\ntags: #Alpha\n---\n#alpha", {"Alpha"}},
        TagCase{"line_after_opening_never_closes", "---\n---\ntags: [a]\n---\n", {"a"}},
        TagCase{"fence_right_after_opening_only", "---\n---\ntags: [a]\n", {}},
        TagCase{"closing_fence_needs_its_line_end", "---\ntags: [a]\n---", {}},
        TagCase{"crlf_closing_fence", "---\r\ntags:\r\n - a\r\n---\r\nbody", {"a"}},
        TagCase{"fence_with_two_carriage_returns_is_text", "---\r\r\ntags: [a]\n---\n", {}},
        TagCase{"list_ends_at_closing_fence", "---\ntags:\n- a\n---\n- b\n", {"a"}},
        TagCase{"tags_key_after_front_matter_is_body", "---\ntitle: x\n---\ntags: [a]\n", {}},
        TagCase{"empty_front_matter", "---\n\n---\n#x", {"x"}},
        TagCase{"hashtag_after_other_white_space", "a\u00A0#nbsp b\u2003#em\tc\v#vt", {"em", "nbsp", "vt"}},
        TagCase{"hashtag_must_start_its_word", "x(#a \u00E9#b (#c ((#d \"'#e", {"c", "d", "e"}},
        TagCase{"later_hash_of_a_word_is_not_a_start", "(x#a #b#c #d", {"d"}},
        TagCase{"hashtag_ends_at_non_ascii_white_space", "#a\u3000b #c\u2028", {"a", "c"}},
        TagCase{"text_that_is_not_utf8", "#a \xff", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Search ----

TEST(Search, BlankQueryAnswersNothing) {
  // U+3000 is trimmed like an ordinary blank, which leaves an empty query. Matched as it stands,
  // empty text would be found in any note.
  VaultFixture v;
  v.write("a.md", "   \n");
  EXPECT_EQ(v.run("search_notes", args({{"query", "  \u3000 "}})).text, "[]");
}

TEST(Search, FirstMatchingLineAnswersItsNumberAndTrimmedText) {
  VaultFixture v;
  v.write("Notes/Greeting.md", "title line\r\n\t  Say HELLO world  \r\nhello again\n");
  EXPECT_EQ(v.run("search_notes", args({{"query", " Hello "}})).text,
            R"([{"path":"Notes/Greeting.md","title":"Greeting","excerpt":"Say HELLO world","lineNumber":2}])");
}

TEST(Search, EarlierLineWins) {
  VaultFixture v;
  v.write("a.md", "match\nother\nmatch later");
  auto hits = read_list<SearchHit>(v.run("search_notes", args({{"query", "match"}})));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].line_number, 1u);
}

TEST(Search, TitleOnlyMatch) {
  VaultFixture v;
  v.write("Project Plan.md", "nothing here");
  // A hit by title has no matching line, so it answers a fixed excerpt and line number 1.
  EXPECT_EQ(v.run("search_notes", args({{"query", "plan"}})).text,
            R"([{"path":"Project Plan.md","title":"Project Plan","excerpt":"文件名匹配","lineNumber":1}])");
}

TEST(Search, UnicodeCaseAndCharacterCut) {
  VaultFixture v;
  std::string line;
  for (int i = 0; i < 300; ++i) line += "字";
  v.write("zh.md", "  ΣΟΦΊΑ " + line + "\n");
  auto hits = read_list<SearchHit>(v.run("search_notes", args({{"query", "σοφία"}})));
  ASSERT_EQ(hits.size(), 1u);
  // The cut counts characters, not bytes: each 字 takes three bytes in UTF-8, and a byte limit
  // could end inside one. The leading blanks are trimmed before the count, so the excerpt is the
  // six characters of "ΣΟΦΊΑ " and 174 of the 300 that follow.
  EXPECT_EQ(char_count(hits[0].excerpt), 180u);
  EXPECT_TRUE(hits[0].excerpt.starts_with("ΣΟΦΊΑ 字"));
}

// Matches text without a vault or a file name, so a title hit cannot hide what the text itself
// gives.
std::optional<NoteMatch> match_note_text(std::string_view text, std::string_view query) {
  return NoteQuery(query).match(text);
}

TEST(Search, FinalSigmaIsLoweredByItsContext) {
  // Lowered line by line or as a whole text, a word-final capital sigma is ς.
  EXPECT_EQ(match_note_text("x\nΟΔΟΣ\nΣΑΣ ok", "σας")->line_number, 3u);
  // The line is lowered to "οδος" with a final ς, whereas the query is lower case already and
  // keeps its σ, so the two differ in the last letter.
  EXPECT_EQ(match_note_text("x\nΟΔΟΣ\nok", "οδοσ"), std::nullopt);
  EXPECT_EQ(match_note_text("x\nΟΔΟΣ\nok", "οδος")->line_number, 2u);
}

TEST(Search, QueryWithLineBreakMatchesTitleOnly) {
  // Text is matched one line at a time, so a query that spans a line end cannot be found in it.
  EXPECT_FALSE(match_note_text("a\nb", "a\nb"));
  EXPECT_EQ(match_note_text("x\r\nyes\r\n", "yes")->line_number, 2u);
  EXPECT_EQ(match_note_text("x\r\nyes\r\n", "yes")->excerpt, "yes");
}

TEST(Search, StopsAtOneHundredHitsInWalkOrder) {
  VaultFixture v;
  for (int i = 0; i < 250; ++i) v.write("n" + std::to_string(i) + ".md", "needle");
  auto hits = read_list<SearchHit>(v.run("search_notes", args({{"query", "needle"}})));
  auto order = walk_order(v.root());
  // The cap keeps the first hundred notes in walk order; helpers finishing early must not change
  // which ones these are.
  order.resize(100);
  EXPECT_EQ(paths(hits), order);
}

// Read on helper threads or by the walk alone, each search answers the same
// hits, excerpts and line numbers in the same order, up to the cap.
TEST(Search, HelpersChangeNoAnswer) {
  VaultFixture v;
  // The divisors mix the cases within one note: number 15 has both needle lines, number 35 loses
  // its hit to the bad byte, and every thirteenth name matches by title.
  for (int i = 0; i < 360; ++i) {
    std::string text = "line one\n";
    if (i % 3 == 0) text += "a Needle in line two\n";
    if (i % 5 == 0) text += "字 needle 字\n";
    if (i % 7 == 0) text += "caf\xe9";  // not UTF-8: never found
    if (i % 11 == 0) text += "ΟΔΟΣ\n";
    v.write("f" + std::to_string(i % 9) + "/n" + std::to_string(i) + (i % 13 == 0 ? " needle.md" : ".md"), text);
  }
  // Seven bytes over the size limit, so it must stay out although its first line matches.
  v.write("big.md", "needle\n" + std::string(kMaxSearchedFileSize, 'x'));
  ThreadPool pool(16);
  HelperSpawner helpers = [&](std::function<void()> task) { pool.spawn(std::move(task)); };
  for (auto query : {"needle", "NEEDLE in", "字 needle", "line", "οδος", "absent"}) {
    // Called without a spawner, the search reads everything on the walk's thread, which gives the
    // reference for the two runs below. Comparing JSON text covers order, excerpts and line
    // numbers at once.
    auto alone = search_vault(v.root(), query);
    auto helped = search_vault(v.root(), query, helpers);
    ASSERT_TRUE(alone.ok() && helped.ok()) << query;
    EXPECT_EQ(json::to_json(*helped), json::to_json(*alone)) << query;
    EXPECT_EQ(v.run("search_notes", args({{"query", query}})).text, json::to_json(*alone)) << query;
  }
  // "line" stands in the first line of each numbered note. Without the 52 that are not UTF-8, 308
  // are left, enough to reach the cap while several helpers are still reading.
  EXPECT_EQ(search_vault(v.root(), "line", helpers)->size(), kMaxSearchHits);
  EXPECT_EQ(json::to_json(*collect_note_summaries(v.root(), helpers)), json::to_json(*collect_note_summaries(v.root())));
  EXPECT_EQ(json::to_json(*collect_vault_entries(v.root(), helpers)), json::to_json(*collect_vault_entries(v.root())));
}

// Notes longer than one read of the search (64 KiB): the hit's line number
// and excerpt are those of the whole text, wherever the hit falls.
TEST(Search, LongNotesAnswerTheLineOfTheWholeText) {
  std::string lines;
  for (int i = 0; i < 30000; ++i) lines += "line " + std::to_string(i) + " of plain prose\r\n";
  ASSERT_GT(lines.size(), 12u * 64 * 1024);
  // Places the hit in the last line, in the middle, behind 300 KiB without a line end, and in the
  // first line of a note whose very last byte is invalid.
  const std::pair<std::string, std::string> notes[] = {
      {"late.md", lines + "the Needle at last\n"},
      {"middle.md", lines.substr(0, 400 * 1024) + "\nNEEDLE here\n" + lines},
      {"long-line.md", std::string(300 * 1024, 'x') + " needle in a long line\nneedle"},
      {"invalid-after.md", "needle first\n" + lines + "\xff"},
  };
  VaultFixture v;
  for (const auto& [name, text] : notes) v.write(name, text);
  auto hits = read_list<SearchHit>(v.run("search_notes", args({{"query", "needle"}})));
  std::map<std::string, std::string> found;
  // Joins line number and the excerpt's first 20 bytes into one string, which keeps a failure
  // readable where a line is 300 KiB long.
  for (const auto& hit : hits) found[hit.path] = std::to_string(hit.line_number) + ":" + hit.excerpt.substr(0, 20);
  std::map<std::string, std::string> expected;
  for (const auto& [name, text] : notes) {
    // The plain search alone would find the note with the bad byte, so validity is checked
    // separately.
    if (auto match = testing::plain_first_match(text, "needle"); match && is_valid_utf8(text)) {
      expected[name] = std::to_string(match->line_number) + ":" + match->excerpt.substr(0, 20);
    }
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(expected.count("invalid-after.md"), 0u);
  // Ties one result to a number known without the plain search: 30000 lines come before the hit.
  EXPECT_EQ(expected["late.md"], "30001:the Needle at last");
}

TEST(Search, FilesOverTwoMebibytesAreSkipped) {
  VaultFixture v;
  std::string exact(kMaxSearchedFileSize, 'a');
  // Puts the word into the last six bytes of a file of exactly the allowed size, so it is found
  // only if the file is read to its end. The other note holds the same word but is one byte
  // longer.
  exact.replace(exact.size() - 6, 6, "needle");
  v.write("exact.md", exact);
  v.write("over.md", exact + "a");
  auto hits = read_list<SearchHit>(v.run("search_notes", args({{"query", "needle"}})));
  EXPECT_EQ(paths(hits), std::vector<std::string>{"exact.md"});
}

}  // namespace
}  // namespace larkpen
