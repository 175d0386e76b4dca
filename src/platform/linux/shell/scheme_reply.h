// The app's own scheme: its origin, and how the shell answers a request to it.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace larkpen::shell {

inline constexpr const char* kScheme = "larkpen";
inline constexpr std::string_view kOrigin = "larkpen://localhost";

// An address of the app's own pages.
bool is_app_uri(std::string_view uri);

// A request made by the app page of this web view (never by another page, and
// never by a page that the view was made to show instead).
bool is_from_app_page(WebKitURISchemeRequest* request, WebKitWebView* view);

const char* status_phrase(guint status);

// Answers with a body held in memory, under the given headers.
void reply(WebKitURISchemeRequest* request, guint status, std::string body, std::string_view content_type,
           std::string_view content_security_policy = {});

// Answers with a body read from the stream as WebKit asks for it.
void reply_stream(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size, std::string_view content_type);

}  // namespace larkpen::shell
