// The registry of running streams and the cancel that reaches them.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "ai/registry.h"

namespace larkpen::ai {
namespace {

// Covers the table that maps request ids to cancel signals, where registering hands out a signal,
// cancelling looks it up by id, and unregistering needs both the id and the signal. This helper
// breaks the table's lock by throwing while the guard is held; the guard is released during
// unwinding, and from then on the operations must report the state as unavailable. The exception
// is caught here so that the test can go on.
void break_lock(AiRequestState& state) {
  try {
    auto guard = state.requests.lock();
    ASSERT_TRUE(guard.ok());
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

TEST(AiRegistry, CancelReachesTheRegisteredSignal) {
  AiRequestState state;
  auto signal = register_ai_request(state, "r1");
  ASSERT_TRUE(signal.ok());
  EXPECT_FALSE(signal.value()->is_cancelled());
  ASSERT_TRUE(cancel_ai_response(state, "r1").ok());
  EXPECT_TRUE(signal.value()->is_cancelled());
  // A cancelled signal is seen by every later wait, which returns at once.
  signal.value()->wait_for_cancel();
  signal.value()->wait_for_cancel();
}

TEST(AiRegistry, UnknownFinishedAndRepeatedCancelsAnswerNull) {
  AiRequestState state;
  EXPECT_TRUE(cancel_ai_response(state, "never").ok());
  auto signal = register_ai_request(state, "r");
  ASSERT_TRUE(signal.ok());
  ASSERT_TRUE(unregister_ai_request(state, "r", signal.value()).ok());
  EXPECT_TRUE(cancel_ai_response(state, "r").ok());
  // The id was already unregistered, so the cancel succeeded without touching the old signal.
  EXPECT_FALSE(signal.value()->is_cancelled());
  auto second = register_ai_request(state, "r2");
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(cancel_ai_response(state, "r2").ok());
  EXPECT_TRUE(cancel_ai_response(state, "r2").ok());
  EXPECT_TRUE(second.value()->is_cancelled());
}

TEST(AiRegistry, EmptyIdIsAnOrdinaryId) {
  AiRequestState state;
  auto signal = register_ai_request(state, "");
  ASSERT_TRUE(signal.ok());
  ASSERT_TRUE(cancel_ai_response(state, "").ok());
  EXPECT_TRUE(signal.value()->is_cancelled());
  ASSERT_TRUE(unregister_ai_request(state, "", signal.value()).ok());
  // An empty id is stored and removed like any other, leaving no entry behind.
  EXPECT_TRUE(state.requests.lock().value()->empty());
}

TEST(AiRegistry, SecondStreamUnderOneIdStaysCancellableAfterTheFirstEnds) {
  AiRequestState state;
  auto first = register_ai_request(state, "same");
  // Takes over the entry for "same"; the first signal can no longer be reached by id.
  auto second = register_ai_request(state, "same");
  ASSERT_TRUE(first.ok() && second.ok());
  // The first stream ends first: its unregistration must not take the second's entry.
  ASSERT_TRUE(unregister_ai_request(state, "same", first.value()).ok());
  ASSERT_TRUE(cancel_ai_response(state, "same").ok());
  EXPECT_FALSE(first.value()->is_cancelled());
  EXPECT_TRUE(second.value()->is_cancelled());
  // This time the signal matches the registered one, so the entry goes.
  ASSERT_TRUE(unregister_ai_request(state, "same", second.value()).ok());
  EXPECT_TRUE(state.requests.lock().value()->empty());
}

TEST(AiRegistry, BrokenLockAnswersUnavailableForEveryOperation) {
  AiRequestState state;
  auto signal = register_ai_request(state, "r");
  ASSERT_TRUE(signal.ok());
  break_lock(state);
  auto again = register_ai_request(state, "other");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message, "AI 请求状态不可用");
  auto unregistered = unregister_ai_request(state, "r", signal.value());
  ASSERT_FALSE(unregistered.ok());
  EXPECT_EQ(unregistered.error().message, "AI 请求状态不可用");
  auto cancelled = cancel_ai_response(state, "r");
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error().message, "AI 请求状态不可用");
  // The cancel failed at the lock, before it could reach the signal.
  EXPECT_FALSE(signal.value()->is_cancelled());
}

TEST(AiRegistry, CancelWakesAWaiterOnAnotherThread) {
  AiRequestState state;
  auto signal = register_ai_request(state, "r").value();
  // The lambda holds its own copy of the signal handle. If the cancel failed to wake it, get()
  // below would block.
  auto waited = std::async(std::launch::async, [signal] { signal->wait_for_cancel(); });
  // Gives the thread time to start waiting. If it is late, the test still passes, since waiting on
  // a cancelled signal returns at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(cancel_ai_response(state, "r").ok());
  waited.get();
  EXPECT_TRUE(signal->is_cancelled());
}

TEST(AiRegistry, CancelCallsTheWakerSoANetworkWaitEnds) {
  AiRequestState state;
  auto signal = register_ai_request(state, "r").value();
  int woken = 0;
  signal->set_waker([&woken] { ++woken; });
  ASSERT_TRUE(cancel_ai_response(state, "r").ok());
  // Read straight after the cancel returns, so the waker must have run by then, and exactly once.
  EXPECT_EQ(woken, 1);
}

}  // namespace
}  // namespace larkpen::ai
