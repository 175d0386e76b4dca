// Which base URLs a provider request may be sent to, and where exactly.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace larkpen::ai {

// The absolute URL a provider request is posted to: the trimmed base URL,
// https (or http on this machine's own loopback names), without credentials,
// query or fragment, with "/responses" after its path.
Result<std::string> resolve_ai_endpoint(std::string_view base_url);

}  // namespace larkpen::ai
