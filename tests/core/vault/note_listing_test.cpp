#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "json/reader.h"
#include "vault/note_listing.h"
#include "vault/note_tags.h"
#include "text/text.h"
#include "vault/vault_walk.h"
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
  testing::TempDir outside;
};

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

TEST_F(ListingFilters, NotesAreRegularMarkdownFilesOnly) {
  auto notes = read_list<NoteSummary>(v.run("list_notes"));
  auto listed = paths(notes);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"B.MD", "Node_Modules/kept.md", "a.md"}));
}

TEST_F(ListingFilters, SearchSeesWhatTheNoteListSees) {
  auto hits = read_list<SearchHit>(v.run("search_notes", args({{"query", "alpha"}})));
  auto found = paths(hits);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"Node_Modules/kept.md", "a.md"}));
}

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
  auto entries = collect_vault_entries(v.root(), [&](std::string_view path) {
    if (!std::exchange(done, true)) remove_others(path);
  });
  EXPECT_EQ(entries->size(), 1u);
  for (int i = 0; i < 20; ++i) v.write("n" + std::to_string(i) + ".md", "text");
  done = false;
  auto notes = collect_note_summaries(v.root(), [&](std::string_view path) {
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

TEST(Listing, SummaryRecordShape) {
  VaultFixture v;
  v.write("Plans/Week.tar.md", "---\ntags: [b, a]\n---\nbody #c");
  testing::set_mtime_ms(v.root() / "Plans/Week.tar.md", 1234);
  EXPECT_EQ(v.run("list_notes").text,
            R"([{"path":"Plans/Week.tar.md","title":"Week.tar","updatedAt":1234,"tags":["a","b","c"]}])");
}

TEST(Listing, NoteThatIsNotUtf8HasNoTagsAndIsNeverFound) {
  VaultFixture v;
  v.write("latin.md", "#tag caf\xe9 findme");
  auto notes = read_list<NoteSummary>(v.run("list_notes"));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(notes[0].tags.empty());
  EXPECT_EQ(v.run("search_notes", args({{"query", "findme"}})).text, "[]");
}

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
    auto written = v.run("write_note_checked", R"({"path":"a.md","content":")" + name + R"(","force":true})");
    ASSERT_TRUE(written.ok) << written.text;
    auto modified_at = json::parse(written.text)->find("modifiedAt")->as_number().positive;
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
  const char* name;
  std::string text;
  std::vector<std::string> tags;
};

class Tags : public ::testing::TestWithParam<TagCase> {};

TEST_P(Tags, FromFrontMatterAndHashtags) { EXPECT_EQ(note_tags(GetParam().text), GetParam().tags); }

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
        TagCase{"front_matter_tags_count_as_hashtag_text_too", "---\ntags: #Alpha\n---\n#alpha", {"Alpha"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Search ----

TEST(Search, BlankQueryAnswersNothing) {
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
  EXPECT_EQ(char_count(hits[0].excerpt), 180u);
  EXPECT_TRUE(hits[0].excerpt.starts_with("ΣΟΦΊΑ 字"));
}

TEST(Search, FinalSigmaIsLoweredByItsContext) {
  // Lowered line by line or as a whole text, a word-final capital sigma is ς.
  EXPECT_EQ(match_note_text("x\nΟΔΟΣ\nΣΑΣ ok", "σας")->line_number, 3u);
  EXPECT_EQ(match_note_text("x\nΟΔΟΣ\nok", "οδοσ"), std::nullopt);
  EXPECT_EQ(match_note_text("x\nΟΔΟΣ\nok", "οδος")->line_number, 2u);
}

TEST(Search, QueryWithLineBreakMatchesTitleOnly) {
  EXPECT_FALSE(match_note_text("a\nb", "a\nb"));
  EXPECT_EQ(match_note_text("x\r\nyes\r\n", "yes")->line_number, 2u);
  EXPECT_EQ(match_note_text("x\r\nyes\r\n", "yes")->excerpt, "yes");
}

TEST(Search, StopsAtOneHundredHitsInWalkOrder) {
  VaultFixture v;
  for (int i = 0; i < 250; ++i) v.write("n" + std::to_string(i) + ".md", "needle");
  auto hits = read_list<SearchHit>(v.run("search_notes", args({{"query", "needle"}})));
  auto order = walk_order(v.root());
  order.resize(100);
  EXPECT_EQ(paths(hits), order);
}

TEST(Search, FilesOverTwoMebibytesAreSkipped) {
  VaultFixture v;
  std::string exact(kMaxSearchedFileSize, 'a');
  exact.replace(exact.size() - 6, 6, "needle");
  v.write("exact.md", exact);
  v.write("over.md", exact + "a");
  auto hits = read_list<SearchHit>(v.run("search_notes", args({{"query", "needle"}})));
  EXPECT_EQ(paths(hits), std::vector<std::string>{"exact.md"});
}

}  // namespace
}  // namespace larkpen
