// The cloud group of the command table: voice input, then the account commands.
#include "skyfolio/cloud_commands.h"

namespace larkpen {

// Each row ties a command name to its function, and the argument descriptors stand in the order of
// that function's parameters. For transcribe_voice they are the app, the audio bytes, mimeType and
// language, matching (App&, audio, mime_type, language). Reordering one side alone would pass
// arguments to the wrong parameters.
void add_cloud_commands(std::vector<CommandRow>& rows) {
  using namespace skyfolio;
  rows.push_back(async_command("transcribe_voice", &transcribe_voice, arg::AppHandle{}, arg::Bytes{"audio"},
                               arg::String{"mimeType"}, arg::String{"language"}));
  // The handle only reaches the platform's settings service; no page argument is read.
  rows.push_back(sync_command("open_microphone_settings", &open_microphone_settings, arg::AppHandle{}));
  // No app handle here: the function takes only the two strings and has no use for the session
  // file.
  rows.push_back(async_command("send_skyfolio_verification_code", &send_skyfolio_verification_code,
                               arg::String{"email"}, arg::String{"language"}));
  rows.push_back(async_command("register_skyfolio", &register_skyfolio, arg::AppHandle{},
                               arg::Record<RegisterInput>{"input"}));
  rows.push_back(
      async_command("login_skyfolio", &login_skyfolio, arg::AppHandle{}, arg::Record<LoginInput>{"input"}));
  rows.push_back(async_command("logout_skyfolio", &logout_skyfolio, arg::AppHandle{}));
  rows.push_back(async_command("restore_skyfolio_session", &restore_skyfolio_session, arg::AppHandle{}));
  rows.push_back(async_command("refresh_skyfolio_usage", &refresh_skyfolio_usage, arg::AppHandle{}));
  // The three Google rows share one GoogleLoginState: start records an attempt in it, poll claims
  // the attempt and cancel marks it cancelled.
  rows.push_back(async_command("start_google_skyfolio_login", &start_google_skyfolio_login, arg::AppHandle{},
                               arg::GoogleLogins{}));
  rows.push_back(async_command("poll_google_skyfolio_login", &poll_google_skyfolio_login, arg::AppHandle{},
                               arg::GoogleLogins{}, arg::String{"attemptId"}, arg::String{"pollSecret"}));
  rows.push_back(sync_command("cancel_google_skyfolio_login", &cancel_google_skyfolio_login, arg::AppHandle{},
                              arg::GoogleLogins{}, arg::String{"attemptId"}));
}

}  // namespace larkpen
