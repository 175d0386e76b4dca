/*
 * Runs a small command table through the router to check argument decoding, error texts, channel
 * messages and the thread each kind of command runs on. A call is matched by exact name, its
 * arguments are decoded in the order the row declares them, and only then does the body run and
 * its result go to the callback. Synchronous rows answer within the dispatch; asynchronous and
 * ordered rows can answer after it has returned. The last two tests cover shared state that
 * commands use: a lock that stays broken after a failure, and a cancel signal.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "commands/command.h"
#include "commands/router.h"
#include "support/call.h"
#include "support/test_app.h"

namespace larkpen {

struct TestInput {
  std::string email;
  std::string password;
};

template <>
struct json::RecordInfo<TestInput> {
  static constexpr std::string_view name = "TestInput";
  static constexpr auto members =
      std::make_tuple(json::member("email", &TestInput::email), json::member("password", &TestInput::password));
};

namespace {

using testing::call;

// A small table with one command of each argument kind.
std::vector<CommandRow> test_table(std::atomic<int>& body_runs) {
  // The bodies count their runs through a reference, so the caller's counter must outlive the
  // rows. "fails" and "throws" do not count.
  std::vector<CommandRow> rows;
  rows.push_back(sync_command(
      "echo_text",
      [&](std::string text) -> Result<std::string> {
        ++body_runs;
        return text;
      },
      arg::String{"text"}));
  // Mixes a framework argument, which the page does not send, with three that it does. The joined
  // text shows what arrived: "a.md:0:force" proves that an expected time of 0 is not taken for an
  // absent one.
  rows.push_back(sync_command(
      "checked",
      [&](VaultState&, std::string path, std::optional<uint64_t> expected, bool force) -> Result<std::string> {
        ++body_runs;
        return path + ":" + (expected ? std::to_string(*expected) : "none") + ":" + (force ? "force" : "plain");
      },
      arg::Vault{}, arg::String{"path"}, arg::OptionalU64{"expectedModifiedAt"}, arg::Bool{"force"}));
  rows.push_back(sync_command(
      "byte_count",
      [&](std::vector<uint8_t> data) -> Result<uint64_t> {
        ++body_runs;
        return static_cast<uint64_t>(data.size());
      },
      arg::Bytes{"data"}));
  rows.push_back(async_command(
      "login",
      [&](App&, TestInput input) -> Result<std::string> {
        ++body_runs;
        return input.email;
      },
      arg::AppHandle{}, arg::Record<TestInput>{"input"}));
  rows.push_back(async_command(
      "stream",
      [&](std::string id, Channel channel) -> Result<void> {
        ++body_runs;
        // A failed send ends the body at once with that error. For the id r the messages are r0,
        // r1 and r2.
        for (int i = 0; i < 3; ++i) TRY_VOID(channel.send(id + std::to_string(i)));
        return {};
      },
      arg::String{"requestId"}, arg::ChannelArg{"onEvent"}));
  // These two rows separate a returned error, whose text is answered unchanged, from an exception,
  // which the router must turn into an error.
  rows.push_back(sync_command("fails", [&]() -> Result<void> { return make_error("出错了"); }));
  rows.push_back(sync_command("throws", [&]() -> Result<void> { throw std::runtime_error("boom"); }));
  return rows;
}

// One call and its expected answer. arguments is JSON text; answer is JSON when ok is true and a
// plain message when it is false.
struct RouterCase {
  std::string name;
  std::string arguments;
  bool ok;
  std::string answer;
};

TEST(Router, TakesArgumentsInOrderAndAnswersTheirErrors) {
  testing::TestApp test_app;
  std::atomic<int> runs{0};
  auto table = test_table(runs);
  // Decoding stops at the first bad argument, so "checked" with {} names path and not force,
  // though both are missing. An optional number may be absent or null, and either gives "none".
  // 1e3 is refused although its value is whole, because a number written with an exponent counts
  // as floating point. Unknown keys are ignored, and names must match exactly, down to a trailing
  // space.
  const RouterCase cases[] = {
      {"echo_text", R"({"text":""})", true, R"("")"},
      {"echo_text", R"({"text":"a","app":1,"state":2,"other":[1]})", true, R"("a")"},
      {"echo_text", R"({})", false, "invalid args `text` for command `echo_text`: command echo_text missing required key text"},
      {"echo_text", R"(null)", false, "invalid args `text` for command `echo_text`: command echo_text missing required key text"},
      {"echo_text", R"({"text":null})", false, "invalid args `text` for command `echo_text`: invalid type: null, expected a string"},
      {"echo_text", R"({"text":5})", false, "invalid args `text` for command `echo_text`: invalid type: integer `5`, expected a string"},
      {"checked", R"({"path":"a.md","force":false})", true, R"("a.md:none:plain")"},
      {"checked", R"({"path":"a.md","expectedModifiedAt":null,"force":true})", true, R"("a.md:none:force")"},
      {"checked", R"({"path":"a.md","expectedModifiedAt":0,"force":true})", true, R"("a.md:0:force")"},
      {"checked", R"({"path":"a.md","expectedModifiedAt":18446744073709551615,"force":true})", true, R"("a.md:18446744073709551615:force")"},
      {"checked", R"({"path":"a.md","expectedModifiedAt":-1,"force":true})", false,
       "invalid args `expectedModifiedAt` for command `checked`: invalid value: integer `-1`, expected u64"},
      {"checked", R"({"path":"a.md","expectedModifiedAt":1.5,"force":true})", false,
       "invalid args `expectedModifiedAt` for command `checked`: invalid type: floating point `1.5`, expected u64"},
      {"checked", R"({"path":"a.md","expectedModifiedAt":1e3,"force":true})", false,
       "invalid args `expectedModifiedAt` for command `checked`: invalid type: floating point `1000.0`, expected u64"},
      {"checked", R"({"path":"a.md","expectedModifiedAt":"5","force":true})", false,
       "invalid args `expectedModifiedAt` for command `checked`: invalid type: string \"5\", expected u64"},
      {"checked", R"({"path":"a.md","expectedModifiedAt":5})", false,
       "invalid args `force` for command `checked`: command checked missing required key force"},
      {"checked", R"({})", false, "invalid args `path` for command `checked`: command checked missing required key path"},
      {"checked", R"({"path":"a","force":"yes"})", false,
       "invalid args `force` for command `checked`: invalid type: string \"yes\", expected a boolean"},
      {"byte_count", R"({"data":[]})", true, "0"},
      {"byte_count", R"({"data":[0,255,7]})", true, "3"},
      {"byte_count", R"({"data":[1,300]})", false, "invalid args `data` for command `byte_count`: invalid value: integer `300`, expected u8"},
      {"byte_count", R"({"data":[1,-1]})", false, "invalid args `data` for command `byte_count`: invalid value: integer `-1`, expected u8"},
      {"byte_count", R"({"data":"abc"})", false,
       "invalid args `data` for command `byte_count`: invalid type: string \"abc\", expected a sequence"},
      {"login", R"({"input":{"email":"a@b.c","password":"p"}})", true, R"("a@b.c")"},
      {"login", R"({"input":["a@b.c","p"]})", true, R"("a@b.c")"},
      {"login", R"({"input":{"email":"a@b.c"}})", false, "invalid args `input` for command `login`: missing field `password`"},
      {"login", R"({})", false, "invalid args `input` for command `login`: command login missing required key input"},
      {"stream", R"({"requestId":"r","onEvent":"__CHANNEL__:x"})", false,
       "invalid channel value `__CHANNEL__:x`, expected a string in the `__CHANNEL__:ID` format"},
      {"stream", R"({"requestId":"r","onEvent":"7"})", false,
       "invalid channel value `7`, expected a string in the `__CHANNEL__:ID` format"},
      {"stream", R"({"onEvent":"__CHANNEL__:7"})", false,
       "invalid args `requestId` for command `stream`: command stream missing required key requestId"},
      {"fails", R"(null)", false, "出错了"},
      {"Echo_text", R"({"text":"a"})", false, "Command Echo_text not found"},
      {"echo_text ", R"({"text":"a"})", false, "Command echo_text  not found"},
      {"echo", R"({"text":"a"})", false, "Command echo not found"},
  };
  for (const auto& c : cases) {
    // Start from zero for each case, so the check below sees only this call's body.
    runs = 0;
    auto answer = call(test_app.app(), table, c.name, c.arguments);
    EXPECT_EQ(answer.ok, c.ok) << c.name << " " << c.arguments;
    EXPECT_EQ(answer.text, c.answer) << c.name << " " << c.arguments;
    // "fails" is left out because its error comes from the body itself, not from an argument.
    if (!c.ok && c.name != "fails") {
      EXPECT_EQ(runs.load(), 0) << "no body runs when an argument fails: " << c.arguments;
    }
  }
  // The refused streams include one with a valid channel and no requestId.
  EXPECT_TRUE(test_app.channel_messages().empty()) << "a refused stream sends nothing";
}

TEST(Router, RawBodiesAreRefusedForEveryPageArgument) {
  testing::TestApp test_app;
  std::atomic<int> runs{0};
  auto table = test_table(runs);
  Answer answer;
  // The vault argument comes first in the row but needs nothing from the page, so path is the
  // first to meet the raw bytes and the one the error names.
  PageCall page_call{"checked", RawBody{{1, 2}}, [&](Answer a) { answer = std::move(a); }};
  // The result says that the call was handled, not that it succeeded: here it is true and the
  // answer is an error.
  ASSERT_TRUE(dispatch_command(table, test_app.app(), page_call));
  EXPECT_EQ(answer.text,
            "invalid args `path` for command `checked`: command checked expected a value for key path but the IPC "
            "call used a bytes payload");
}

TEST(Router, ChannelMessagesPrecedeTheAnswerAndEscapesBecomeErrors) {
  testing::TestApp test_app;
  std::atomic<int> runs{0};
  auto table = test_table(runs);
  auto answer = call(test_app.app(), table, "stream", R"({"requestId":"r","onEvent":"__CHANNEL__:42"})");
  EXPECT_TRUE(answer.ok);
  // A command without a result answers with JSON null.
  EXPECT_EQ(answer.text, "null");
  auto messages = test_app.channel_messages();
  ASSERT_EQ(messages.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // 42 is the id from "__CHANNEL__:42", and each message is JSON text, which is why the strings
    // below carry quotes.
    EXPECT_EQ(messages[static_cast<size_t>(i)].first, 42u);
    EXPECT_EQ(messages[static_cast<size_t>(i)].second, "\"r" + std::to_string(i) + "\"");
  }
  auto thrown = call(test_app.app(), table, "throws");
  EXPECT_FALSE(thrown.ok);
  // The exception's text is kept, behind a prefix that names the command.
  EXPECT_EQ(thrown.text, "command throws failed: boom");
}

TEST(Router, AsynchronousCommandsAnswerFromTheRuntime) {
  testing::TestApp test_app;
  std::vector<CommandRow> rows;
  std::atomic<bool> release{false};
  // The body spins until release is set, so dispatch can return only if it does not wait for the
  // body.
  rows.push_back(async_command("slow", [&]() -> Result<std::string> {
    while (!release) std::this_thread::yield();
    return std::string("slow");
  }));
  std::promise<Answer> slow_answer;
  PageCall slow{"slow", json::Value(nullptr), [&](Answer a) { slow_answer.set_value(std::move(a)); }};
  ASSERT_TRUE(dispatch_command(rows, test_app.app(), slow));  // handled at once, answered later
  auto future = slow_answer.get_future();
  // No answer can exist before release is set, so a slow machine cannot make this check fail.
  // Setting release must come before the get below, which would otherwise wait for ever.
  EXPECT_EQ(future.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  release = true;
  EXPECT_EQ(future.get().text, "\"slow\"");
}

// Ordered calls take their arguments within the call, answer an argument
// error at once, and run their bodies off the calling thread one after
// another in call order, each after the one before has ended.
TEST(Router, OrderedCommandsRunAfterEachOtherOffTheCallingThread) {
  testing::TestApp test_app;
  std::vector<CommandRow> rows;
  // Guards ran, so the record stays sound even if the router let two bodies overlap.
  std::mutex mutex;
  std::vector<std::string> ran;
  std::atomic<bool> release{false};
  std::atomic<bool> on_caller{false};
  const auto caller = std::this_thread::get_id();
  rows.push_back(ordered_command(
      "note",
      [&](std::string text) -> Result<std::string> {
        if (std::this_thread::get_id() == caller) on_caller = true;
        // Holding the first body back makes the order visible: were the calls run side by side,
        // the third could answer during the wait below.
        if (text == "first") {
          while (!release) std::this_thread::yield();
        }
        std::lock_guard<std::mutex> lock(mutex);
        ran.push_back(text);
        return text;
      },
      arg::String{"text"}));
  std::vector<std::promise<Answer>> answers(3);
  std::vector<PageCall> calls;
  for (size_t i = 0; i < answers.size(); ++i) {
    auto text = std::vector<std::string>{"first", "second", "third"}[i];
    // Each callback keeps its own copy of i, so each answer lands in the promise of its call;
    // answers is held by reference and must not be resized.
    calls.push_back(PageCall{"note", *json::parse(R"({"text":")" + text + R"("})"),
                             [&answers, i](Answer a) { answers[i].set_value(std::move(a)); }});
  }
  // The calls go out in index order from this one thread, which is the order the bodies must
  // follow.
  for (auto& page_call : calls) ASSERT_TRUE(dispatch_command(rows, test_app.app(), page_call));
  auto last = answers[2].get_future();
  EXPECT_EQ(last.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  release = true;
  EXPECT_EQ(last.get().text, "\"third\"");
  // ran can be read without the mutex here: the third answer comes only after the bodies before it
  // have ended, and getting it from the future makes their writes visible.
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_FALSE(on_caller);
  // Missing arguments are reported by the same text as for a synchronous row.
  EXPECT_EQ(call(test_app.app(), rows, "note", "{}").text,
            "invalid args `text` for command `note`: command note missing required key text");
}

TEST(BreakableLock, StaysBrokenAfterAHolderFailed) {
  VaultState state;
  {
    // This guard is released by an ordinary scope exit, which leaves the lock usable for the next
    // block.
    auto guard = state.root.lock();
    ASSERT_TRUE(guard.ok());
    **guard = VaultFolder{std::filesystem::path("/tmp"), {}};
  }
  try {
    auto guard = state.root.lock();
    ASSERT_TRUE(guard.ok());
    // The guard is destroyed while the exception unwinds the block, and that is what breaks the
    // lock.
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  // Two tries show that a failed lock does not repair the state.
  for (int i = 0; i < 2; ++i) {
    auto again = state.root.lock();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, "Vault 状态不可用");
  }
  // The locks of the other two states are separate and still open after the vault's has broken.
  AiRequestState ai;
  GoogleLoginState google;
  EXPECT_TRUE(ai.requests.lock().ok());
  EXPECT_TRUE(google.attempts.lock().ok());
}

TEST(AiCancelSignal, AWakeUpGivenBeforeTheWaitIsNotLost) {
  auto signal = std::make_shared<AiCancelSignal>();
  // The signal has to remember the cancel; if it only woke threads already waiting, the next line
  // would hang.
  signal->cancel();
  signal->wait_for_cancel();  // returns at once
  auto later = std::make_shared<AiCancelSignal>();
  // The thread copies the shared pointer, so the signal lives as long as either side uses it. The
  // cancel may come before or after the wait begins, and the wait must return in both cases.
  std::thread canceller([later] { later->cancel(); });
  later->wait_for_cancel();
  // The thread must be joined before its object is destroyed, or the program would terminate.
  canceller.join();
  EXPECT_TRUE(later->is_cancelled());
}

}  // namespace
}  // namespace larkpen
