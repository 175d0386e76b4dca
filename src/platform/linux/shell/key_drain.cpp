#include "platform/linux/shell/key_drain.h"

#include <utility>

namespace larkpen::shell {

namespace {

// A drain waits for its mark as long as the page is at work: the keys of a
// writer who typed on while a long note kept the page busy, on a busy
// machine, take seconds, even a minute. Every while it asks whether the web
// view still answers; a page that hangs, or the longest wait, ends it.
constexpr guint kDrainCheckMs = 5000;
constexpr gint64 kLongestDrainUs = 180 * G_USEC_PER_SEC;

// The mark is a key press of no key that no keyboard sends: no key symbol, no
// key code, made by the shell. Its time field carries the drain's number.
bool is_mark(const GdkEventKey* event) {
  return event->send_event && event->keyval == GDK_KEY_VoidSymbol && event->hardware_keycode == 0;
}

struct TimeoutData {
  KeyDrain* drain;
  uint32_t id;
};

}  // namespace

KeyDrain::KeyDrain(GtkWidget* window, WebKitWebView* view) : m_window(window), m_view(view) {
  // Before any other handler of the window, which passes the mark on to the web view.
  g_signal_connect(window, "key-press-event", G_CALLBACK(&KeyDrain::on_key_press), this);
}

KeyDrain::~KeyDrain() {
  for (auto& [id, pending] : m_pending) {
    if (pending.timeout != 0) g_source_remove(pending.timeout);
  }
}

void KeyDrain::after_queued_keys(std::function<void()> then) {
  uint32_t id = m_next_id++;
  auto* data = new TimeoutData{this, id};
  guint timeout = g_timeout_add_full(G_PRIORITY_DEFAULT, kDrainCheckMs, &KeyDrain::on_timeout, data,
                                     [](gpointer p) { delete static_cast<TimeoutData*>(p); });
  m_pending.emplace(id, Pending{std::move(then), timeout, g_get_monotonic_time()});
  send_mark(id);
}

void KeyDrain::page_gone() {
  while (!m_pending.empty()) finish(m_pending.begin()->first);
}

void KeyDrain::send_mark(uint32_t id) {
  GdkWindow* target = gtk_widget_get_window(m_window);
  if (target == nullptr) return finish(id);
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(target));
  event->key.send_event = TRUE;
  event->key.time = id;
  event->key.keyval = GDK_KEY_VoidSymbol;
  event->key.string = g_strdup("");
  if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(m_window))) {
    gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
  }
  // Straight to the web view, which queues it behind the keys it has not yet
  // handed to the page.
  gtk_widget_event(GTK_WIDGET(m_view), event);
  gdk_event_free(event);
}

gboolean KeyDrain::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  if (is_mark(event)) static_cast<KeyDrain*>(data)->finish(event->time);
  // The mark goes on to the web view all the same: the web view gave it back
  // expecting to see it once more, and only then sends the next key on to
  // the page again.
  return FALSE;
}

gboolean KeyDrain::on_timeout(gpointer data) {
  auto* timeout = static_cast<TimeoutData*>(data);
  KeyDrain* drain = timeout->drain;
  auto found = drain->m_pending.find(timeout->id);
  if (found == drain->m_pending.end()) return G_SOURCE_REMOVE;
  bool at_work = webkit_web_view_get_is_web_process_responsive(drain->m_view);
  if (at_work && g_get_monotonic_time() - found->second.started < kLongestDrainUs) return G_SOURCE_CONTINUE;
  // The source ends with this call; finish must not remove it again.
  found->second.timeout = 0;
  drain->finish(timeout->id);
  return G_SOURCE_REMOVE;
}

void KeyDrain::finish(uint32_t id) {
  auto found = m_pending.find(id);
  if (found == m_pending.end()) return;
  Pending pending = std::move(found->second);
  m_pending.erase(found);
  if (pending.timeout != 0) g_source_remove(pending.timeout);
  pending.then();
}

}  // namespace larkpen::shell
