// The three API key commands: whether a key is stored, storing one, and
// deleting it. No command ever answers a key or any part of it.
#pragma once

#include <string>

#include "app/app.h"
#include "base/result.h"

namespace larkpen::ai {

Result<bool> has_ai_api_key(App& app, const std::string& provider);
Result<void> save_ai_api_key(App& app, const std::string& provider, const std::string& api_key);
Result<void> delete_ai_api_key(App& app, const std::string& provider);

}  // namespace larkpen::ai
