// The GTK + WebKitGTK shell: one window, its web view on a persistent
// profile, the app page served from the "larkpen" scheme, and the bridge
// between the page and the command router. Everything here runs on the GTK
// main thread; worker threads reach it only through the runtime's main queue.
#include "platform/linux/shell/shell.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/app.h"
#include "app/startup.h"
#include "commands/answer_reuse.h"
#include "commands/command.h"
#include "commands/page_protocol.h"
#include "commands/staged_bodies.h"
#include "platform/linux/mock_capture.h"
#include "platform/linux/shell/builtins.h"
#include "platform/linux/shell/byte_uploads.h"
#include "platform/linux/shell/clipboard_images.h"
#include "platform/linux/shell/desktop_drops.h"
#include "platform/linux/shell/gtk_ptr.h"
#include "platform/linux/shell/key_drain.h"
#include "platform/linux/shell/page_scripts.h"
#include "platform/linux/shell/scheme_reply.h"
#include "platform/linux/shell/window.h"

namespace larkpen::shell {

namespace {

constexpr const char* kMessageHandler = "larkpen";

// The shell's own addresses on the app's scheme; no asset lives there.
constexpr std::string_view kShellPaths = "/__larkpen/";
constexpr std::string_view kDroppedBytesPath = "/__larkpen/bytes/dropped/";
// How long a byte body waits for the call that names it.
constexpr auto kByteBodyLifetime = std::chrono::seconds(30);

struct Flags {
  bool automation = false;
  std::string first_paint_log;
  // Tests only: a file whose lines the open dialog answers in place of the user.
  std::string dialog_answers;
  // Tests only: a script the page runs before its own, to put a fault in its way.
  std::string test_page_script;
  platform::MockCapture mock_capture = platform::MockCapture::Off;
};

Flags read_flags([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  Flags flags;
#ifdef LARKPEN_DEV_OVERRIDES
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) flags.automation = true;
  }
  if (const char* log = std::getenv("LARKPEN_FIRST_PAINT_LOG")) flags.first_paint_log = log;
  if (const char* answers = std::getenv("LARKPEN_DIALOG_ANSWERS")) flags.dialog_answers = answers;
  if (const char* script = std::getenv("LARKPEN_TEST_PAGE_SCRIPT")) flags.test_page_script = script;
#endif
  flags.mock_capture = platform::mock_capture();
  return flags;
}

#ifdef LARKPEN_DEV_OVERRIDES
// Benchmarks only: reports when the page first painted, as milliseconds
// since the Unix epoch.
constexpr const char* kFirstPaintScript = R"JS((() => {
  const report = (at) => window.webkit.messageHandlers.larkpenFirstPaint.postMessage(String(at));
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
#endif

#ifdef LARKPEN_DEV_OVERRIDES
// Development switch (LARKPEN_MOCK_CAPTURE=refuse): every request for the
// microphone is refused, as it is when the user says no.
constexpr const char* kRefuseCaptureScript = R"JS((() => {
  "use strict";
  const refuse = () => Promise.reject(new DOMException(
    "The request is not allowed by the user agent or the platform in the current context, possibly because the user denied permission.",
    "NotAllowedError"));
  // On the prototype: at document start the page's navigator.mediaDevices is sometimes not there yet.
  const owner = typeof MediaDevices === "function" ? MediaDevices.prototype : navigator.mediaDevices;
  if (!owner) return;
  Object.defineProperty(owner, "getUserMedia", { value: refuse, configurable: false, writable: false });
})();)JS";
#endif

// The reply to one page call, kept on the main thread until the answer comes.
struct PendingCall {
  std::string name;
  WebKitScriptMessageReply* reply = nullptr;
  GObjectPtr<JSCContext> context;
  std::vector<uint32_t> channels;
  std::string kept_key;  // empty when the answer may not be kept
  uint64_t held = 0;
};

class Shell {
 public:
  Shell(App& app, const AppContext& context, std::span<const CommandRow> commands, Flags flags)
      : m_app(app),
        m_context(context),
        m_commands(commands),
        m_flags(std::move(flags)),
        m_builtins(
            app, context, m_order, m_flags.dialog_answers, [this] { return m_window; },
            [this](std::function<void()> then) { after_queued_keys(std::move(then)); }),
        m_bodies(std::string(kOrigin), kStagedLimits, kByteBodyLifetime),
        m_uploads(m_bodies) {}

  Result<void> open() {
    auto data_dir = TRY(m_app.app_data_dir());
    std::error_code error;
    std::filesystem::create_directories(data_dir / "webview", error);
    if (error) return make_error(error.message() + " (os error " + std::to_string(error.value()) + ")");

    // A new key each launch; only the relay in the top frame holds it.
    m_invoke_key = TRY(random_id());
    connect_main_queue();
    m_data_manager.reset(webkit_website_data_manager_new(
        "base-data-directory", (data_dir / "webview" / "data").c_str(), "base-cache-directory",
        (data_dir / "webview" / "cache").c_str(), nullptr));
    m_web_context.reset(webkit_web_context_new_with_website_data_manager(m_data_manager.get()));
    WebKitWebContext* web_context = m_web_context.get();
    webkit_web_context_register_uri_scheme(web_context, kScheme, &Shell::on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    if (m_flags.automation) {
      webkit_web_context_set_automation_allowed(web_context, TRUE);
      g_signal_connect(web_context, "automation-started", G_CALLBACK(&Shell::on_automation_started), this);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Calls reach the handler only from the relay, in a world of its own in
    // the top frame: no page script and no sub-frame can post to it.
    add_page_script(content, relay_script(m_invoke_key).c_str(), kBridgeWorld);
    add_page_script(content, kKeyMarkScript, kBridgeWorld);
    add_page_script(content, kBridgeScript);
    add_page_script(content, kLinkClickScript);
    add_page_script(content, kDesktopScript);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, kBridgeWorld);
    g_signal_connect(content, "script-message-with-reply-received::larkpen", G_CALLBACK(&Shell::on_page_call),
                     this);
#ifdef LARKPEN_DEV_OVERRIDES
    // A window driven by WebDriver grants capture without asking the shell,
    // so the refusing switch also refuses in the page itself.
    if (m_flags.mock_capture == platform::MockCapture::Refused) add_page_script(content, kRefuseCaptureScript);
    if (!m_flags.test_page_script.empty()) add_page_script(content, m_flags.test_page_script.c_str());
    if (!m_flags.first_paint_log.empty()) {
      add_page_script(content, kFirstPaintScript);
      webkit_user_content_manager_register_script_message_handler(content, "larkpenFirstPaint");
      g_signal_connect(content, "script-message-received::larkpenFirstPaint", G_CALLBACK(&Shell::on_first_paint),
                       this);
    }
#endif

    auto settings = page_settings(m_flags.mock_capture);
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                          content, "settings", settings.get(), "is-controlled-by-automation",
                                          m_flags.automation ? TRUE : FALSE, nullptr));
    g_object_unref(content);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(&Shell::on_decide_policy), this);
    g_signal_connect(m_view, "permission-request", G_CALLBACK(&Shell::on_permission_request), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(&Shell::on_load_changed), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(&Shell::on_web_process_terminated), this);
    m_drops = std::make_unique<DesktopDrops>(m_view);
    m_clipboard = std::make_unique<ClipboardImages>(m_view);

    m_window = make_window(m_context.window, m_context.icon, GTK_WIDGET(m_view));
    m_keys = std::make_unique<KeyDrain>(m_window, m_view);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&Shell::on_delete_event), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(&Shell::on_destroy), this);

    std::string start = std::string(kOrigin) + "/" + std::string(m_context.window.url);
    webkit_web_view_load_uri(m_view, start.c_str());
    gtk_widget_show_all(m_window);
    gtk_window_present(GTK_WINDOW(m_window));
    return {};
  }

 private:
  // --- the main queue and channels -------------------------------------

  void connect_main_queue() {
    m_app.runtime().main_queue().set_waker([this] {
      if (!m_drain_scheduled.exchange(true)) {
        g_idle_add_full(G_PRIORITY_DEFAULT, &Shell::on_drain, this, nullptr);
      }
    });
    m_app.set_channel_sink([this](uint32_t channel, std::string message) -> Result<void> {
      m_app.runtime().main_queue().post(
          [this, channel, message = std::move(message)] { deliver(channel, message); });
      return {};
    });
  }

  static gboolean on_drain(gpointer data) {
    auto* self = static_cast<Shell*>(data);
    // Cleared first, so work posted while draining schedules another drain.
    self->m_drain_scheduled = false;
    self->m_app.runtime().main_queue().drain();
    return G_SOURCE_REMOVE;
  }

  void deliver(uint32_t channel, const std::string& message) {
    if (m_view == nullptr) return;
    std::string script = delivery_script(channel, m_order.next(channel), message);
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // --- page calls -------------------------------------------------------

  static gboolean on_page_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
    static_cast<Shell*>(data)->accept_call(value, reply);
    return TRUE;
  }

  void accept_call(JSCValue* value, WebKitScriptMessageReply* reply) {
    uint64_t id = m_next_call++;
    PendingCall pending;
    pending.reply = webkit_script_message_reply_ref(reply);
    pending.context.reset(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))));

    std::optional<Envelope> envelope;
    std::optional<std::string> refused;
    if (!jsc_value_is_string(value)) {
      refused = malformed_call_message();
    } else {
      GCharPtr text(jsc_value_to_string(value));
      auto read = read_envelope(text.get(), m_invoke_key);
      text.reset();
      if (read.ok()) {
        envelope = std::move(read).value();
      } else {
        refused = read.error().message;
      }
    }
    if (envelope) {
      pending.name = envelope->name;
      pending.kept_key = AnswerReuse::kept_key(*envelope);
      pending.held = envelope->held;
      pending.channels = std::move(envelope->channels);
    }
    // The page's own top frame only: navigation elsewhere is refused, and a
    // page that is not ours never gets an answer other than this.
    const char* uri = m_view != nullptr ? webkit_web_view_get_uri(m_view) : nullptr;
    if (!refused && (uri == nullptr || !is_app_uri(uri))) refused = not_allowed_message(pending.name);
    m_pending.emplace(id, std::move(pending));
    if (refused) return finish_call(id, Answer::failure(std::move(*refused)));

    Responder respond = [this, id](Answer answer) {
      m_app.runtime().main_queue().post([this, id, answer = std::move(answer)] { finish_call(id, answer); });
    };
    PageCall call{std::move(envelope->name), std::move(envelope->arguments), std::move(respond)};
    m_bodies.attach(call);
    route_page_call(m_builtins.rows(), m_commands, m_app, call);
  }

  void finish_call(uint64_t id, const Answer& answer) {
    auto found = m_pending.find(id);
    if (found == m_pending.end()) return;
    PendingCall pending = std::move(found->second);
    m_pending.erase(found);

    Reuse reuse = m_answers.decide(pending.kept_key, pending.held, answer);
    std::string text = reply_text(answer, m_order.settle(pending.name, pending.channels), reuse);
    GObjectPtr<JSCValue> reply_value(jsc_value_new_string(pending.context.get(), text.c_str()));
    webkit_script_message_reply_return_value(pending.reply, reply_value.get());
    webkit_script_message_reply_unref(pending.reply);
  }

  // --- the window -----------------------------------------------------------

  // While the page listens, it closes the window itself once it is done. It
  // hears of the close only after every key typed before it: a key still
  // queued in the window when the close went out would reach the page after
  // the page wrote its notes, or land in the question the close asks.
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<Shell*>(data);
    if (!self->m_builtins.listens_for_close()) return FALSE;
    self->after_queued_keys([self] { self->request_close(); });
    return TRUE;
  }

  // A page that stopped listening meanwhile (it reloaded) leaves nobody to close the window.
  void request_close() {
    if (!m_builtins.request_close() && m_window != nullptr) gtk_widget_destroy(m_window);
  }

  void after_queued_keys(std::function<void()> then) {
    if (m_keys == nullptr) return then();
    m_keys->after_queued_keys(std::move(then));
  }

  // A new document (a reload) or a crashed page drops the old page's close
  // listeners and channels: nobody is left to answer them, and the close
  // button must not wait for a page that is gone.
  void forget_page() {
    m_builtins.forget_page();
    if (m_keys != nullptr) m_keys->page_gone();
    m_order.clear();
    m_answers.clear();
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Shell*>(data);
    if (event == WEBKIT_LOAD_STARTED) self->forget_page();
    if (event == WEBKIT_LOAD_FINISHED) self->m_clipboard->page_loaded();
  }

  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
    static_cast<Shell*>(data)->forget_page();
    webkit_web_view_reload(view);
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<Shell*>(data);
    self->m_window = nullptr;
    self->m_view = nullptr;
    gtk_main_quit();
  }

  // --- what the page may load and do ---------------------------------------

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* self = static_cast<Shell*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view target = uri != nullptr ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_uri(target)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // The page never leaves the app and never opens windows; a link the user
    // clicked goes to the system's handler when the opener's scope allows it.
    webkit_policy_decision_ignore(decision);
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        webkit_navigation_action_is_user_gesture(action) && check_opener_scope(target).ok()) {
      // The opener waits for the browser's start, so off the main thread.
      App& app = self->m_app;
      app.runtime().spawn([&app, url = std::string(target)] { (void)app.opener().open_url(url); });
    }
    return TRUE;
  }

  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    auto* self = static_cast<Shell*>(data);
    // Only the app page's microphone use (voice input) is granted.
    const char* uri = webkit_web_view_get_uri(view);
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) && uri != nullptr && is_app_uri(uri) &&
        self->m_flags.mock_capture != platform::MockCapture::Refused) {
      auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
      if (webkit_user_media_permission_is_for_audio_device(media) &&
          !webkit_user_media_permission_is_for_video_device(media)) {
        webkit_permission_request_allow(request);
        return TRUE;
      }
    }
    webkit_permission_request_deny(request);
    return TRUE;
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    static_cast<Shell*>(data)->serve(request);
  }

  void serve(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (path != nullptr && std::string_view(path).starts_with(kShellPaths)) return serve_shell_path(request, path);
    std::optional<ServedAsset> asset;
    guint status = 404;
    if (uri != nullptr && path != nullptr && is_app_uri(uri)) {
      auto found = m_context.assets.serve(path);
      if (!found.ok()) {
        status = 500;
      } else if (found->has_value()) {
        asset = std::move(*found);
        status = 200;
      }
    }
    std::string body = asset ? std::move(asset->bytes) : std::string(status == 404 ? "Not Found" : "Error");
    reply(request, status, std::move(body), asset ? asset->content_type : "text/plain",
          m_context.content_security_policy);
  }

  // The shell's own addresses answer the app page only.
  void serve_shell_path(WebKitURISchemeRequest* request, std::string_view path) {
    if (!is_from_app_page(request, m_view)) return reply(request, 403, "Forbidden", "text/plain");
    if (path == "/__larkpen/bytes") return m_uploads.receive(request);
    if (path == "/__larkpen/clipboard-image") return m_clipboard->serve(request);
    if (path.starts_with(kDroppedBytesPath)) {
      return m_uploads.receive_file(request, m_drops->take_dropped(path.substr(kDroppedBytesPath.size())));
    }
    reply(request, 404, "Not Found", "text/plain");
  }

  // --- development switches ---------------------------------------------------

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<Shell*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(self->m_context.identity.product_name).c_str());
    webkit_application_info_set_version(info, 0, 2, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&Shell::on_automation_web_view), self);
  }

  static WebKitWebView* on_automation_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Shell*>(data)->m_view;
  }

#ifdef LARKPEN_DEV_OVERRIDES
  static void on_first_paint(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<Shell*>(data);
    GCharPtr text(jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
    std::ofstream log(self->m_flags.first_paint_log, std::ios::app);
    log << "first-paint-ms " << text.get() << '\n';
  }
#endif

  App& m_app;
  const AppContext& m_context;
  std::span<const CommandRow> m_commands;
  Flags m_flags;
  ChannelOrder m_order;
  Builtins m_builtins;
  std::string m_invoke_key;
  StagedBodies m_bodies;
  ByteUploads m_uploads;

  GObjectPtr<WebKitWebsiteDataManager> m_data_manager;
  GObjectPtr<WebKitWebContext> m_web_context;
  GtkWidget* m_window = nullptr;  // owned by GTK until destroyed
  WebKitWebView* m_view = nullptr;  // owned by the window
  std::unique_ptr<DesktopDrops> m_drops;
  std::unique_ptr<ClipboardImages> m_clipboard;
  std::unique_ptr<KeyDrain> m_keys;

  std::atomic<bool> m_drain_scheduled{false};
  uint64_t m_next_call = 1;
  std::unordered_map<uint64_t, PendingCall> m_pending;
  AnswerReuse m_answers;
};

}  // namespace

void run_app(int argc, char** argv, Startup startup) {
  Flags flags = read_flags(argc, argv);
  // The states, the opener and the runtime live until the process ends; no
  // destructor runs, since tasks still working end with the process.
  auto* app = new App(std::move(startup.services));

  std::optional<AppContext> context;
  auto built = run_on_context_thread([&] {
    try {
      context.emplace(build_app_context(startup.assets, startup.icon));
    } catch (...) {
      fail_start("the generated application context failed during its creation");
    }
  });
  if (!built.ok()) fail_start(built.error().message);

  if (!gtk_init_check(&argc, &argv)) {
    const char* display = std::getenv("DISPLAY");
    fail_start(std::string("error while running Larkpen: cannot open display: ") +
               (display != nullptr ? display : "(DISPLAY is not set)"));
  }
  g_set_application_name(std::string(context->identity.product_name).c_str());
  auto* shell = new Shell(*app, *context, startup.commands, std::move(flags));
  auto opened = shell->open();
  if (!opened.ok()) fail_start("error while running Larkpen: " + opened.error().message);
  gtk_main();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(0);
}

}  // namespace larkpen::shell
