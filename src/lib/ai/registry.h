// The running streamed AI requests, by the id the page chose, so that a
// cancel from the page reaches the stream's task.
#pragma once

#include <memory>
#include <string>

#include "app/states.h"
#include "base/result.h"

namespace larkpen::ai {

// Creates a fresh signal under the id, replacing an entry with the same id.
Result<std::shared_ptr<AiCancelSignal>> register_ai_request(AiRequestState& state, const std::string& request_id);

// Removes the entry under the id, but only while it still holds this
// stream's own signal: a later stream registered under the same id stays
// cancellable after the earlier one ends.
Result<void> unregister_ai_request(AiRequestState& state, const std::string& request_id,
                                   const std::shared_ptr<AiCancelSignal>& own_signal);

// The command body: cancels the stream registered under the id, if any.
// The lock is released before the signal is given, so the woken task never
// finds it held.
Result<void> cancel_ai_response(AiRequestState& state, const std::string& request_id);

}  // namespace larkpen::ai
