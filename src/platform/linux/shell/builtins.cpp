/*
 * Binds the page's command names to handlers on one object and keeps the listeners that the page
 * registers. listen hands out an id, request_close sends that id back in its message, and unlisten
 * drops the entry. Destroying the window and draining keys are posted to the main queue; commands
 * that wait run as async rows, so the main thread stays free to do what they wait for.
 */
#include "platform/linux/shell/builtins.h"

#include <future>
#include <memory>

#include "json/writer.h"
#include "platform/linux/shell/open_dialog.h"

namespace larkpen::shell {

namespace {

constexpr std::string_view kCloseEvent = "larkpen://close-requested";

Result<std::string> identity(std::string_view value) { return std::string(value); }

std::string close_message(uint64_t listener) {
  json::Writer message;
  message.begin_object();
  message.key("event");
  message.string(kCloseEvent);
  message.key("id");
  message.unsigned_integer(listener);
  message.key("payload");
  message.null();
  message.end_object();
  return std::move(message).text();
}

}  // namespace

// The rows' handlers capture this, so the object must outlive them. m_rows is declared last and is
// therefore built after the members the handlers use.
Builtins::Builtins(App& app, const AppContext& context, ChannelOrder& order, std::string dialog_answers,
                   WindowHandle window, AfterQueuedKeys after_queued_keys)
    : m_app(app),
      m_context(context),
      m_order(order),
      m_dialog_answers(std::move(dialog_answers)),
      m_window(std::move(window)),
      m_after_queued_keys(std::move(after_queued_keys)),
      m_rows(make_rows()) {}

std::vector<CommandRow> Builtins::make_rows() {
  std::vector<CommandRow> rows;
  // The dialog waits for the user on a task of its own; the dialog itself
  // is shown from the main thread.
  rows.push_back(async_command(
      "plugin:dialog|open",
      [this](DialogOptions options) { return choose_paths(m_app, m_window, m_dialog_answers, std::move(options)); },
      DialogOptionsArg{}));
  rows.push_back(sync_command(
      kListenCommand, [this](std::string event, Channel handler) { return listen(std::move(event), handler); },
      arg::String{"event"}, arg::ChannelArg{"handler"}));
  // The event name is accepted but not used: the id alone finds the listener.
  rows.push_back(sync_command(
      "plugin:event|unlisten", [this](const std::string&, uint64_t listener) { return unlisten(listener); },
      arg::String{"event"}, arg::Record<uint64_t>{"eventId"}));
  // Waits on a task of its own while the main thread lets the keys through.
  rows.push_back(async_command("plugin:window|drain_keys", [this] { return drain_keys(); }));
  rows.push_back(sync_command(
      "plugin:window|destroy", [this](const std::string& label) { return destroy_window(label); },
      arg::String{"label"}));
  // The opener waits for the browser's start, never on the main thread.
  rows.push_back(async_command(
      "plugin:opener|open_url", [this](const std::string& url) { return open_url(url); }, arg::String{"url"}));
  rows.push_back(sync_command("plugin:app|name", [this] { return identity(m_context.identity.product_name); }));
  rows.push_back(sync_command("plugin:app|version", [this] { return identity(m_context.identity.version); }));
  rows.push_back(sync_command("plugin:app|identifier", [this] { return identity(m_context.identity.identifier); }));
  return rows;
}

bool Builtins::listens_for_close() const {
  for (const auto& [id, listener] : m_listeners) {
    if (listener.event == kCloseEvent) return true;
  }
  return false;
}

bool Builtins::request_close() {
  bool held = false;
  for (const auto& [id, listener] : m_listeners) {
    if (listener.event != kCloseEvent) continue;
    // Set before the send, whose result is ignored, so a listener counts as holding the close even
    // if its message fails.
    held = true;
    (void)m_app.send_channel_message(listener.channel, close_message(id));
  }
  return held;
}

Result<uint64_t> Builtins::listen(std::string event, const Channel& handler) {
  // Ids are not reused, even after forget_page: with 1 and 2 handed out and 1 removed, the next is
  // 3. A late unlisten from an old page thus cannot hit a newer listener.
  uint64_t listener = m_next_listener++;
  m_listeners[listener] = CloseListener{std::move(event), handler.id()};
  return listener;
}

Result<void> Builtins::unlisten(uint64_t listener) {
  // An unknown id is a success that changes nothing.
  if (auto found = m_listeners.find(listener); found != m_listeners.end()) {
    m_order.forget(found->second.channel);
    m_listeners.erase(found);
  }
  return {};
}

Result<void> Builtins::destroy_window(const std::string& label) {
  if (label != m_context.window.label) return make_error("window not found");
  // After this call's answer, which goes through the same queue.
  m_app.runtime().main_queue().post([this] {
    // The handle is asked when the task runs, not when it is posted, as the window may be gone by
    // then.
    if (GtkWidget* window = m_window()) gtk_widget_destroy(window);
  });
  return {};
}

Result<void> Builtins::drain_keys() {
  // Shared, because std::function needs a copyable callable and a promise can only be moved.
  auto taken = std::make_shared<std::promise<void>>();
  auto done = taken->get_future();
  m_app.runtime().main_queue().post([this, taken] { m_after_queued_keys([taken] { taken->set_value(); }); });
  // Must not run on the main thread: it would block the very queue that has to fulfil the promise.
  done.wait();
  return {};
}

Result<void> Builtins::open_url(const std::string& url) {
  TRY_VOID(check_opener_scope(url));
  return m_app.opener().open_url(url);
}

}  // namespace larkpen::shell
