// The baseline of the start-up benchmark: the plainest WebKitGTK window that
// shows the same front-end build, read from the folder as it is (no
// compression, no bridge, no policy), reporting its first paint the same way
// the product's development build does.
//   bare-window DIST_DIR REPORT_FILE DATA_DIR
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// Both are set from the arguments before the page loads, because the callbacks below are connected
// without user data and read them here.
std::string g_dist;
std::string g_report;

// Two sources may report, and done lets only the first through. Adding timeOrigin to startTime
// gives milliseconds since the epoch, the same scale as Date.now(): an origin of 1000 and a start
// of 250 report 1250. The buffered flag also delivers paints recorded before the observer began.
const char* kFirstPaintScript = R"JS((() => {
  const report = (at) => window.webkit.messageHandlers.firstPaint.postMessage(String(at));
  let done = false;
  const once = (at) => { if (!done) { done = true; report(at); } };
  try {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        if (entry.name === "first-contentful-paint") once(performance.timeOrigin + entry.startTime);
      }
    }).observe({ type: "paint", buffered: true });
  } catch {}
  // Where paint timing is missing: the first frame after the page loaded.
  window.addEventListener("load", () => requestAnimationFrame(() => setTimeout(() => once(Date.now()), 0)));
})();)JS";

// The match is case-sensitive, and a suffix not listed here falls back to
// application/octet-stream.
std::string type_of(const std::string& path) {
  auto ends = [&](const char* suffix) { return path.size() >= strlen(suffix) && path.ends_with(suffix); };
  if (ends(".html")) return "text/html";
  if (ends(".js")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".png")) return "image/png";
  return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path == "/") path = "/index.html";
  // The path begins with a slash, so it is joined as it stands: "dist" and "/app.js" give
  // "dist/app.js".
  std::ifstream in(g_dist + path, std::ios::binary);
  if (!in) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The stream is read after this function returns, so the bytes live on the heap and not in a
  // local.
  auto* body = new std::string(std::istreambuf_iterator<char>(in), {});
  GInputStream* stream = g_memory_input_stream_new_from_data(
      body->data(), gssize(body->size()), nullptr);
  // The stream was given no free function for its bytes; tying the string to the stream deletes it
  // when the last reference goes.
  g_object_set_data_full(G_OBJECT(stream), "body", body, [](gpointer p) { delete static_cast<std::string*>(p); });
  webkit_uri_scheme_request_finish(request, stream, gint64(body->size()), type_of(path).c_str());
  // The request holds its own reference by now, so this drops only ours.
  g_object_unref(stream);
}

void on_first_paint(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  // Append mode keeps earlier lines, so several runs can share one report file.
  std::ofstream(g_report, std::ios::app) << "first-paint-ms " << text << '\n';
  g_free(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  g_dist = argv[1];
  g_report = argv[2];
  gtk_init(&argc, &argv);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (std::string(argv[3]) + "/data").c_str(), "base-cache-directory",
      (std::string(argv[3]) + "/cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // The scheme, script and message handler all have to be in place before the load below starts.
  webkit_web_context_register_uri_scheme(context, "bench", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Injected at document start, so the observer is set up before the page's own scripts run.
  WebKitUserScript* script = webkit_user_script_new(kFirstPaintScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_content_manager_register_script_message_handler(content, "firstPaint");
  g_signal_connect(content, "script-message-received::firstPaint", G_CALLBACK(on_first_paint), nullptr);
  // The context and content manager can only be set while the view is being constructed, hence
  // g_object_new with properties.
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1320, 820);
  // Closing the window is what ends the main loop; the paint report leaves it running.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
