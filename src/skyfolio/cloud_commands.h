// The account commands of the command table, their bodies, and the Google
// sign-in operations they rest on. Each body creates its own clients and
// touches the session file only through the session store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "commands/command.h"
#include "json/record.h"
#include "net/url.h"
#include "skyfolio/records.h"

namespace larkpen {

// Adds transcribe_voice, open_microphone_settings and the account commands,
// in the table's order.
void add_cloud_commands(std::vector<CommandRow>& rows);

}  // namespace larkpen

namespace larkpen::skyfolio {

// E-mail code, registration and sign-in.
Result<VerificationResult> send_skyfolio_verification_code(std::string email, std::string language);
Result<AccountSnapshot> register_skyfolio(App& app, RegisterInput input);
Result<AccountSnapshot> login_skyfolio(App& app, LoginInput input);

// Session commands. restore answers null (none) without a usable session.
Result<std::optional<AccountSnapshot>> restore_skyfolio_session(App& app);
Result<AiUsage> refresh_skyfolio_usage(App& app);
Result<void> logout_skyfolio(App& app);

// Google desktop sign-in.
Result<GoogleLoginStart> start_google_skyfolio_login(App& app, GoogleLoginState& state);
Result<json::RawJson> poll_google_skyfolio_login(App& app, GoogleLoginState& state, std::string attempt_id,
                                                 std::string poll_secret);
Result<void> cancel_google_skyfolio_login(App& app, GoogleLoginState& state, std::string attempt_id);

// The reply checks of a start, against the clock in whole seconds.
Result<void> check_google_start_reply(const GoogleStartResponse& reply, uint64_t now);
// Parses the address and trusts it only on Google's sign-in page over https.
Result<net::Url> check_google_authorization_url(std::string_view text);

struct GoogleClaimOutcome {
  enum class Kind { Pending, Complete, Failed, Error };
  Kind kind = Kind::Pending;
  std::string value;  // the token, the failure code or the error message
};
GoogleClaimOutcome google_claim_outcome(uint16_t status, std::string_view body);

Result<void> record_google_attempt(GoogleLoginState& state, std::string_view attempt_id, uint64_t expires_at);
void prune_google_attempts(GoogleLoginMap& attempts, uint64_t now);
Result<bool> claim_google_attempt(GoogleLoginState& state, std::string_view attempt_id,
                                  const std::filesystem::path& session_path, std::string_view token);

// Voice.
Result<std::string> transcribe_voice(App& app, std::vector<uint8_t> audio, std::string mime_type,
                                     std::string language);
Result<void> open_microphone_settings(App& app);

// The upload's file extension and the media type in its normalised form
// (type, subtype and parameter names in lower case, and a charset value;
// other values as written, a quoted one with its quotes; no white space and
// no empty parameter); none when the text is not a valid media type.
std::string voice_file_extension(std::string_view mime_type);
std::optional<std::string> normalise_media_type(std::string_view mime_type);

}  // namespace larkpen::skyfolio
