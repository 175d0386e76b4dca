/*
 * Checks how byte bodies sent ahead of a call are kept, claimed and dropped. A test keeps some
 * bytes under the app's origin, gets back a reference that works once, and puts it where a call's
 * arguments would otherwise hold an array; run then attaches the body to the call before the
 * router dispatches it. The clock moved by hand makes expiry exact to the second, and the small
 * limits let a few short bodies fill the store. Counts and free room are read along the way, so a
 * body left behind or a reservation given back twice shows up as a wrong answer.
 */
#include "commands/staged_bodies.h"

#include <gtest/gtest.h>

#include <future>

#include "commands/command.h"
#include "commands/router.h"
#include "json/reader.h"
#include "support/call.h"
#include "support/test_app.h"

namespace larkpen {
namespace {

constexpr std::string_view kOrigin = "larkpen://localhost";

// A store on a clock the test moves by hand.
struct Store {
  // The callback below captures this, so a Store has to stay where it was built: a copy would go
  // on reading the first one's time. It is declared before bodies so that it is set before
  // anything can ask for the time.
  StagedBodies::Clock::time_point now{};
  // Bodies of at most 8 bytes; at most 4 of them and 20 bytes held at once.
  StagedBodies bodies{std::string(kOrigin), {8, 4, 20}, std::chrono::seconds(30), [this] { return now; }};
};

constexpr std::string_view kFull = "暂存的字节数据已达上限：最多同时保留 4 份、共 20 字节，请稍后再试";

// Both rows share one handler, so a difference between their answers can only come from how a row
// reads its arguments and runs.
std::vector<CommandRow> byte_table() {
  std::vector<CommandRow> rows;
  // Answers the bytes it got as an array, so the test sees them exactly.
  auto echo = [](std::string, std::vector<uint8_t> data) -> Result<json::RawJson> {
    std::string text = "[";
    // The elements are promoted to int before printing, so 255 comes out as the digits 255 and not
    // as a character; no bytes give [].
    for (size_t i = 0; i < data.size(); ++i) text += (i ? "," : "") + std::to_string(data[i]);
    return json::RawJson{text + "]"};
  };
  rows.push_back(sync_command("store", echo, arg::String{"name"}, arg::Bytes{"data"}));
  rows.push_back(async_command("store_later", echo, arg::String{"name"}, arg::Bytes{"data"}));
  return rows;
}

// Runs one call the way the shell does: the call takes its bodies along, then the router runs it.
Answer run(App& app, StagedBodies& bodies, const std::string& name, const std::string& arguments) {
  std::promise<Answer> answer;
  PageCall call{name, json::parse(arguments).value(), [&](Answer a) { answer.set_value(std::move(a)); }};
  // Attaching comes before dispatch because the handler can only get its bytes from the call; from
  // here on the store no longer holds them, whatever the command answers.
  bodies.attach(call);
  // Async rows are run from the table after dispatch returns, so it outlives the call.
  static const std::vector<CommandRow> table = byte_table();
  EXPECT_TRUE(dispatch_command(table, app, call));
  // Blocks until the reply callback has run, on this thread or another. That also keeps the
  // captured promise alive for an async row, which may answer after dispatch has returned.
  return answer.get_future().get();
}

std::string data_argument(const std::string& reference) { return R"({"name":"a","data":")" + reference + R"("})"; }

TEST(StagedBodies, AReferenceCarriesTheSameBytesAsAnArray) {
  testing::TestApp test_app;
  Store store;
  for (const std::string command : {"store", "store_later"}) {
    // A fresh body is kept for each command, since the first call uses its reference up.
    auto reference = store.bodies.keep(kOrigin, {0, 7, 255});
    ASSERT_TRUE(reference.ok());
    EXPECT_TRUE(reference->starts_with("__BYTES__:"));
    // The prefix is 10 characters, so a whole reference is 42.
    EXPECT_EQ(reference->size(), std::string("__BYTES__:").size() + 32);
    auto by_reference = run(test_app.app(), store.bodies, command, data_argument(*reference));
    auto by_array = run(test_app.app(), store.bodies, command, R"({"name":"a","data":[0,7,255]})");
    EXPECT_TRUE(by_reference.ok) << by_reference.text;
    EXPECT_EQ(by_reference.text, "[0,7,255]");
    EXPECT_EQ(by_array.text, by_reference.text);
    EXPECT_EQ(store.bodies.count(), 0u) << "the call took its body";
  }
}

TEST(StagedBodies, AnEmptyBodyAndOneOfTheLargestSizeAreKept) {
  Store store;
  EXPECT_TRUE(store.bodies.keep(kOrigin, {}).ok());
  EXPECT_TRUE(store.bodies.keep(kOrigin, std::vector<uint8_t>(8, 1)).ok());
  EXPECT_EQ(store.bodies.count(), 2u);
}

TEST(StagedBodies, BodiesFromAnotherOriginOrOverTheLimitAreNotKept) {
  Store store;
  EXPECT_FALSE(store.bodies.admits("https://example.com"));
  EXPECT_FALSE(store.bodies.admits(""));
  // The real origin with more text after it is refused, so comparing only the beginning would not
  // do.
  EXPECT_FALSE(store.bodies.admits("larkpen://localhost.example"));
  EXPECT_TRUE(store.bodies.admits(kOrigin));
  auto foreign = store.bodies.keep("https://example.com", {1});
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error().message, "byte body refused: it does not come from the app page");
  // Nine bytes would fit the total of 20; it is the limit of 8 for one body that refuses them,
  // with a message of its own.
  auto large = store.bodies.keep(kOrigin, std::vector<uint8_t>(9, 1));
  ASSERT_FALSE(large.ok());
  EXPECT_EQ(large.error().message, "byte body refused: larger than 8 bytes");
  EXPECT_EQ(store.bodies.count(), 0u);
}

TEST(StagedBodies, WhatIsHeldAtOnceIsBoundedInNumberAndBytes) {
  struct Case {
    const char* name;
    std::vector<size_t> held;  // kept first, each fits
    size_t next;
    bool fits;
  };
  // Number and bytes are bounded separately. Two bodies of 8 leave 20 - 16 = 4 bytes, so 4 more
  // fit and 5 do not; four bodies of 1 leave 16 bytes but no place, so even an empty fifth is
  // refused.
  const Case cases[] = {
      {"a fourth body fits", {1, 1, 1}, 1, true},
      {"a fifth does not, however small", {1, 1, 1, 1}, 0, false},
      {"bytes up to the total fit", {8, 8}, 4, true},
      {"one byte past the total does not", {8, 8}, 5, false},
  };
  for (const Case& c : cases) {
    Store store;
    for (size_t size : c.held) ASSERT_TRUE(store.bodies.keep(kOrigin, std::vector<uint8_t>(size, 1)).ok()) << c.name;
    // Asking takes no room, so the keep that follows has to agree with it.
    EXPECT_EQ(store.bodies.has_room(c.next), c.fits) << c.name;
    auto kept = store.bodies.keep(kOrigin, std::vector<uint8_t>(c.next, 1));
    EXPECT_EQ(kept.ok(), c.fits) << c.name;
    if (!kept.ok()) {
      EXPECT_EQ(kept.error().message, kFull) << c.name;
    }
    // Fails in each case: the first two now hold four bodies, the third holds all 20 bytes, and
    // the last still has 16 + 5 = 21 against it.
    EXPECT_FALSE(store.bodies.reserve(c.next).ok()) << c.name << ": full now, or already";
  }
}

TEST(StagedBodies, RoomComesBackWhenABodyIsTakenExpiresOrItsReservationGoes) {
  testing::TestApp test_app;
  Store store;
  // Two bodies of one byte each.
  auto taken = store.bodies.keep(kOrigin, {1}).value();
  ASSERT_TRUE(store.bodies.keep(kOrigin, {2}).ok());
  store.now += std::chrono::seconds(10);
  auto first = store.bodies.reserve(8);
  ASSERT_TRUE(first.ok());
  {
    auto second = store.bodies.reserve(8);
    ASSERT_TRUE(second.ok());
    // By bytes alone this would fit, 1 + 1 + 8 + 8 = 18 of 20; the two bodies and two reservations
    // fill the four places.
    EXPECT_EQ(store.bodies.reserve(0).error().message, kFull) << "bodies on their way in count";
    EXPECT_EQ(store.bodies.keep(kOrigin, {}).error().message, kFull);
  }
  // Left are 1 + 1 + 8 = 10 bytes in three places, so exactly 10 more fit. The limit of 8 for one
  // body plays no part in has_room.
  EXPECT_TRUE(store.bodies.has_room(10)) << "a reservation that goes gives its room back";
  EXPECT_FALSE(store.bodies.has_room(11)) << "the other still holds 8 bytes";
  first->release();
  first->release();
  EXPECT_TRUE(store.bodies.has_room(18)) << "given back once, however often released";
  EXPECT_FALSE(store.bodies.has_room(19));

  ASSERT_TRUE(run(test_app.app(), store.bodies, "store", data_argument(taken)).ok);
  EXPECT_TRUE(store.bodies.has_room(19)) << "a body its call took is no longer held";
  // The clock is now at 30 seconds and the second body was kept at 0, so its time is up. The room
  // is back without a call to expire.
  store.now += std::chrono::seconds(20);
  EXPECT_TRUE(store.bodies.has_room(20)) << "nor one whose time is up";
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(store.bodies.keep(kOrigin, {1}).ok());
}

TEST(StagedBodies, UnknownExpiredAndReusedReferencesFailBeforeTheBodyRuns) {
  testing::TestApp test_app;
  Store store;
  auto used = store.bodies.keep(kOrigin, {1}).value();
  ASSERT_TRUE(run(test_app.app(), store.bodies, "store", data_argument(used)).ok);
  auto expired = store.bodies.keep(kOrigin, {2}).value();
  store.now += std::chrono::seconds(30);
  // A body is out of time at exactly 30 seconds, yet count still includes it until expire is
  // called.
  EXPECT_EQ(store.bodies.count(), 1u);
  store.bodies.expire();
  EXPECT_EQ(store.bodies.count(), 0u) << "an unclaimed body is dropped when its time is up";
  auto just_in_time = store.bodies.keep(kOrigin, {3}).value();
  store.now += std::chrono::seconds(29);
  EXPECT_EQ(run(test_app.app(), store.bodies, "store", data_argument(just_in_time)).text, "[3]");

  // Used, expired and malformed references share one error; the prefix alone is enough for a text
  // to be treated as a reference.
  for (const std::string& reference : {used, expired, std::string("__BYTES__:0123"), std::string("__BYTES__:")}) {
    for (const std::string command : {"store", "store_later"}) {
      auto answer = run(test_app.app(), store.bodies, command, data_argument(reference));
      EXPECT_FALSE(answer.ok) << reference;
      EXPECT_EQ(answer.text, "invalid args `data` for command `" + command + "`: no byte body `" + reference +
                                 "`: unknown, expired or already used");
    }
  }
  // Any other text is still the wrong type.
  EXPECT_EQ(run(test_app.app(), store.bodies, "store", data_argument("__BYTES_:x")).text,
            "invalid args `data` for command `store`: invalid type: string \"__BYTES_:x\", expected a sequence");
}

TEST(StagedBodies, ABodyGoesWithItsCallWhenAnEarlierArgumentFails) {
  testing::TestApp test_app;
  Store store;
  auto reference = store.bodies.keep(kOrigin, {1, 2}).value();
  // The name is missing and is read before data, so the error is about name and the bytes are not
  // asked for. The body is gone all the same, because attach had already moved it into the call.
  auto answer = run(test_app.app(), store.bodies, "store", R"({"data":")" + reference + R"("})");
  EXPECT_EQ(answer.text, "invalid args `name` for command `store`: command store missing required key name");
  EXPECT_EQ(store.bodies.count(), 0u);
  EXPECT_FALSE(run(test_app.app(), store.bodies, "store", data_argument(reference)).ok) << "single use";
}

TEST(StagedBodies, TheRealCommandsTakeAReferenceAsTheyTakeAnArray) {
  testing::TestApp test_app;
  Store store;
  // An empty recording ends in the command's own answer, which shows that the reference got
  // through argument reading just as the empty array does below.
  auto reference = store.bodies.keep(kOrigin, {}).value();
  std::promise<Answer> answer;
  PageCall call{"transcribe_voice",
                json::parse(R"({"audio":")" + reference + R"(","mimeType":"audio/webm","language":"en"})").value(),
                [&](Answer a) { answer.set_value(std::move(a)); }};
  store.bodies.attach(call);
  ASSERT_TRUE(dispatch_command(command_table(), test_app.app(), call));
  EXPECT_EQ(answer.get_future().get().text, "没有录到声音");
  EXPECT_EQ(testing::call(test_app.app(), "transcribe_voice", R"({"audio":[],"mimeType":"audio/webm","language":"en"})").text,
            "没有录到声音");
}

}  // namespace
}  // namespace larkpen
