/*
 * Pins the JSON form of the account records in both directions: what the reader accepts or
 * refuses, and the exact text the writer produces. Reading goes through `json::read`, with
 * refusals compared by the start of their message because a position follows it. Writing is
 * compared in full, as member order and escapes are part of the result.
 */
#include <gtest/gtest.h>

#include "json/record.h"
#include "skyfolio/records.h"

namespace larkpen::skyfolio {
namespace {

// Gives the refusal text, or the marker `<read>` when the text was accepted. A wrongly accepted
// input then fails the comparison with a readable value instead of asking a good result for its
// error.
template <typename T>
std::string read_error(const std::string& text) {
  auto read = json::read<T>(text);
  return read.ok() ? "<read>" : read.error().message;
}

TEST(CloudRecordsTest, ReadsRepliesStrictly) {
  const std::string token(64, 'a');
  // Extra members are skipped at every level, whatever they hold.
  auto user = json::read<UserEnvelope>(
      R"({"x":[1,{"y":2}],"user":{"id":"i","email":"e","displayName":"d","createdAt":"c","more":{"a":[]}}})");
  ASSERT_TRUE(user.ok()) << user.error().message;
  EXPECT_EQ(user->user.createdAt, "c");

  // A record may also come as an array, with its fields taken by position.
  auto array_form = json::read<AuthResponse>("[\"" + token + "\"]");
  ASSERT_TRUE(array_form.ok());
  EXPECT_EQ(array_form->sessionToken, token);

  EXPECT_EQ(read_error<AuthResponse>("[]").rfind("invalid length 0, expected struct AuthResponse with 1 element", 0), 0u);
  // Names are matched by case, so `SessionToken` counts as an unknown member and the real field is
  // still missing.
  EXPECT_EQ(read_error<AuthResponse>(R"({"SessionToken":"x"})").rfind("missing field `sessionToken`", 0), 0u);
  // A repeated known field is an error, while a repeated unknown one is skipped like other extras.
  EXPECT_EQ(read_error<TranscriptionResponse>(R"({"text":"a","text":"a"})").rfind("duplicate field `text`", 0), 0u);
  EXPECT_TRUE(json::read<TranscriptionResponse>(R"({"x":1,"x":2,"text":"a"})").ok());
  EXPECT_EQ(read_error<UserEnvelope>(R"({"user":{"id":"i","email":"e","displayName":null,"createdAt":"c"}})")
                .rfind("invalid type: null, expected a string", 0),
            0u);
  EXPECT_EQ(read_error<UsageEnvelope>(R"({"usage":{"quota":-1,"usedToday":0,"remaining":0,"reset":"r"}})")
                .rfind("invalid value: integer `-1`, expected u64", 0),
            0u);
  // `1.0` is refused although its value is whole: the written form decides, not the value.
  EXPECT_EQ(read_error<VerificationResult>(R"({"expiresIn":1.0,"retryAfter":0})")
                .rfind("invalid type: floating point `1.0`, expected u64", 0),
            0u);
  // The array is taken as the positional form, so the complaint is about its first element and not
  // about the array.
  EXPECT_EQ(read_error<GoogleStartResponse>("[1]").rfind("invalid type: integer `1`, expected a string", 0), 0u);
  EXPECT_EQ(read_error<GoogleStartResponse>("\"x\"").rfind("invalid type: string \"x\", expected struct GoogleStartResponse", 0), 0u);
}

TEST(CloudRecordsTest, WritesResultsCompactlyInDeclarationOrder) {
  AccountSnapshot snapshot{{"i", "e", "Zoë\t\x1f", "c"}, {1, 2, 3, "r"}};
  EXPECT_EQ(json::to_json(snapshot), R"({"user":{"id":"i","email":"e","displayName":"Zoë\t\u001f","createdAt":"c"},)"
                                     R"("usage":{"quota":1,"usedToday":2,"remaining":3,"reset":"r"}})");
  EXPECT_EQ(json::to_json(RegisterRequest{"d", "e", "p", "v"}),
            R"({"displayName":"d","email":"e","password":"p","verificationCode":"v"})");
  EXPECT_EQ(json::to_json(GoogleLoginStart{"a", "s", 1, 2, 3}),
            R"({"attemptId":"a","pollSecret":"s","expiresIn":1,"expiresAt":2,"pollIntervalMs":3})");
  // The status member comes from which alternative is held, and `Failed` adds its code after it.
  EXPECT_EQ(GoogleLoginPoll{GoogleLoginPoll::Pending{}}.to_json(), R"({"status":"pending"})");
  EXPECT_EQ(GoogleLoginPoll{GoogleLoginPoll::Failed{"expired"}}.to_json(), R"({"status":"failed","code":"expired"})");
  EXPECT_EQ(json::to_json(std::optional<AccountSnapshot>()), "null");
}

}  // namespace
}  // namespace larkpen::skyfolio
