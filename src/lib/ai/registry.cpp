/*
 * Maps request ids to shared cancel signals under the state's lock: a stream registers first and
 * unregisters with the same signal at its end, and a cancel in between finds that signal by id.
 */
#include "ai/registry.h"

namespace larkpen::ai {

Result<std::shared_ptr<AiCancelSignal>> register_ai_request(AiRequestState& state, const std::string& request_id) {
  auto signal = std::make_shared<AiCancelSignal>();
  auto requests = TRY(state.requests.lock());
  (*requests)[request_id] = signal;
  return signal;
}

Result<void> unregister_ai_request(AiRequestState& state, const std::string& request_id,
                                   const std::shared_ptr<AiCancelSignal>& own_signal) {
  auto requests = TRY(state.requests.lock());
  auto found = requests->find(request_id);
  if (found != requests->end() && found->second == own_signal) requests->erase(found);
  return {};
}

Result<void> cancel_ai_response(AiRequestState& state, const std::string& request_id) {
  // This copy shares ownership, so the signal stays alive for cancel() even if the stream
  // unregisters right after the lock is released.
  std::shared_ptr<AiCancelSignal> signal;
  {
    auto requests = TRY(state.requests.lock());
    auto found = requests->find(request_id);
    if (found != requests->end()) signal = found->second;
  }
  if (signal) signal->cancel();
  return {};
}

}  // namespace larkpen::ai
