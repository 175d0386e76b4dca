/*
 * Drives one AnswerReuse through a fixed sequence of page calls and checks whether each answer is
 * sent, sent and kept under a token, or replaced by its token. Each step's call text goes through
 * read_envelope, and the key from kept_key, the held token and the answer go to decide. The steps
 * share the kept state, so their order matters.
 */
#include "commands/answer_reuse.h"

#include <gtest/gtest.h>

#include <string>

namespace larkpen {
namespace {

constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";

// A listing just large enough to be kept, and one that differs in its last note only.
std::string listing(char last) {
  std::string text = "[\"" + std::string(AnswerReuse::kMinKeptSize, 'a') + "\"]";
  // The text ends in a letter, a quote and a bracket, so size - 3 is the last letter of the note.
  text[text.size() - 3] = last;
  return text;
}

TEST(AnswerReuse, OnlyTheSameLargeAnswerToTheValueThePageHoldsGoesBackAsItsToken) {
  using Kind = Reuse::Kind;
  struct Step {
    const char* what;
    std::string call;  // the call's members after the key
    Answer answer;
    Kind kind;
    uint64_t token = 0;
  };
  const std::string small = R"(["a.md"])";
  // Each kept answer takes the next number, even for an unchanged text: held 0 turns token 1 into
  // 2, which makes a held 1 stale and gives 3. Commands keep separate entries, so list_notes gets
  // 5 while list_entries stays at 4. The plain Send steps leave that 4 valid.
  const Step steps[] = {
      {"a small answer", R"("cmd":"list_entries")", Answer::success(small), Kind::Send},
      {"the first large one", R"("cmd":"list_entries")", Answer::success(listing('a')), Kind::SendAndKeep, 1},
      {"the same text, held", R"("cmd":"list_entries","held":1)", Answer::success(listing('a')), Kind::Again, 1},
      {"again", R"("cmd":"list_entries","held":1,"args":{})", Answer::success(listing('a')), Kind::Again, 1},
      {"a page that holds nothing", R"("cmd":"list_entries","held":0)", Answer::success(listing('a')),
       Kind::SendAndKeep, 2},
      {"the token it replaced", R"("cmd":"list_entries","held":1)", Answer::success(listing('a')),
       Kind::SendAndKeep, 3},
      {"a changed text", R"("cmd":"list_entries","held":3)", Answer::success(listing('b')), Kind::SendAndKeep, 4},
      {"another command's token", R"("cmd":"list_notes","held":4)", Answer::success(listing('b')),
       Kind::SendAndKeep, 5},
      {"a call with arguments", R"("cmd":"list_entries","held":4,"args":{"path":"a"})",
       Answer::success(listing('b')), Kind::Send},
      {"a call with channels", R"("cmd":"list_entries","held":4,"channels":[1])", Answer::success(listing('b')),
       Kind::Send},
      {"an error", R"("cmd":"list_entries","held":4)", Answer::failure(listing('b')), Kind::Send},
      {"still kept after those", R"("cmd":"list_entries","held":4)", Answer::success(listing('b')), Kind::Again, 4},
      {"the other command's own", R"("cmd":"list_notes","held":5)", Answer::success(listing('b')), Kind::Again, 5},
  };
  AnswerReuse reuse;
  for (const Step& step : steps) {
    auto call = read_envelope(R"({"key":")" + std::string(kKey) + "\"," + step.call + "}", kKey);
    ASSERT_TRUE(call.ok()) << step.what;
    Reuse got = reuse.decide(AnswerReuse::kept_key(*call), call->held, step.answer);
    EXPECT_EQ(got.kind, step.kind) << step.what;
    EXPECT_EQ(got.token, step.token) << step.what;
  }

  // Token 4 matched before the clear and must not match after it.
  reuse.clear();
  EXPECT_EQ(reuse.decide("list_entries", 4, Answer::success(listing('b'))).kind, Kind::SendAndKeep)
      << "a new page gets the whole answer";
}

}  // namespace
}  // namespace larkpen
