// The cloud session on disk: skyfolio-session.json in the app-data folder,
// holding {version 1, token}. Every read, store and deletion happens under
// one process-wide lock that is never held across a network request; the
// file is read anew on every use. Safe to call from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "base/result.h"

namespace larkpen::skyfolio {

inline constexpr std::string_view kSessionFileName = "skyfolio-session.json";

// 64 characters, each 0-9 or a-f (lower case only). Also the form of a
// Google attempt id and poll secret.
bool is_hex_identifier(std::string_view text);

// The session file's full path; the folder is not created here.
Result<std::filesystem::path> session_file_path(App& app);

// The stored token, or none. Invalid content is deleted and reads as none.
Result<std::optional<std::string>> load_session_token(const std::filesystem::path& path);

// Writes the session through a temporary sibling (mode 0600, flushed, then
// renamed over the file); a failure leaves the previous file untouched.
Result<void> store_session(const std::filesystem::path& path, std::string_view token);

// Deletes the file; an absent file is no failure.
Result<void> clear_session(const std::filesystem::path& path);

// Deletes the file only while it holds exactly this token.
Result<void> clear_session_if_token(const std::filesystem::path& path, std::string_view token);

}  // namespace larkpen::skyfolio

namespace larkpen::skyfolio::detail {

// The session file's lock ("登录状态文件不可用" once broken). Exposed for tests.
BreakableLock<bool>& session_file_lock();

}  // namespace larkpen::skyfolio::detail
