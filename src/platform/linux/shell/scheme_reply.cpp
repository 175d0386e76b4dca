/*
 * Answers requests to the app's scheme and decides which addresses and pages belong to it. Both
 * forms of reply end in finish, which builds the response around a stream: reply first wraps its
 * in-memory body in one, while reply_stream passes on the caller's.
 */
#include "platform/linux/shell/scheme_reply.h"

#include <libsoup/soup.h>

#include "platform/linux/shell/gtk_ptr.h"

namespace larkpen::shell {

namespace {

void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size, guint status,
            std::string_view content_type, std::string_view content_security_policy) {
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream, size));
  webkit_uri_scheme_response_set_status(response.get(), status, status_phrase(status));
  std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The headers given here replace the response's own, so they name the type again.
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  if (!content_security_policy.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(content_security_policy).c_str());
  }
  // The response takes ownership of the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

bool is_app_uri(std::string_view uri) {
  if (!uri.starts_with(kOrigin)) return false;
  uri.remove_prefix(kOrigin.size());
  // The origin must be followed by its end or a delimiter: a rest of "/a" or "?q" passes, while a
  // host "localhost2" leaves "2" and a port leaves a colon, and both fail.
  return uri.empty() || uri.front() == '/' || uri.front() == '?' || uri.front() == '#';
}

// A null view gives a null page address, so the answer is false even if the request has no view
// either.
bool is_from_app_page(WebKitURISchemeRequest* request, WebKitWebView* view) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* page = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  return webkit_uri_scheme_request_get_web_view(request) == view && uri != nullptr && is_app_uri(uri) &&
         page != nullptr && is_app_uri(page);
}

// A status not listed gets the phrase of 500, though finish still sends its own number.
const char* status_phrase(guint status) {
  switch (status) {
    case 200: return "OK";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
  }
}

void reply(WebKitURISchemeRequest* request, guint status, std::string body, std::string_view content_type,
           std::string_view content_security_policy) {
  // The body moves to the heap because the stream can be read after this function returns; the
  // bytes delete it when their last reference goes, and the stream holds one of its own.
  auto* held = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(), [](gpointer p) {
    delete static_cast<std::string*>(p);
  }, held);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  gint64 size = gint64(g_bytes_get_size(bytes));
  g_bytes_unref(bytes);
  finish(request, stream.get(), size, status, content_type, content_security_policy);
}

void reply_stream(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size, std::string_view content_type) {
  finish(request, stream, size, 200, content_type, {});
}

}  // namespace larkpen::shell
