// Knowing when the page has taken every key the window received so far. The
// web view hands key events to the page one at a time, each after the page
// took the one before, so on a busy page keys wait in the window; a message
// sent to the page meanwhile (a close request) would overtake them. A drain
// sends one more key event of no key behind them: the web view gives back a
// key event the page did not use once the page has had it, and so gives this
// one back after every key queued before it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>

namespace larkpen::shell {

class KeyDrain {
 public:
  KeyDrain(GtkWidget* window, WebKitWebView* view);
  ~KeyDrain();
  KeyDrain(const KeyDrain&) = delete;
  KeyDrain& operator=(const KeyDrain&) = delete;

  // Main thread only: runs `then` once the page has taken every key event
  // the window received before this call; sooner when the web view stops
  // answering or is gone, and at the latest after a few minutes, so a page
  // that hangs does not hold the caller.
  void after_queued_keys(std::function<void()> then);

  // The page went away (a reload, a crash): nothing is queued for it any more.
  void page_gone();

 private:
  struct Pending {
    std::function<void()> then;
    guint timeout = 0;
    gint64 started = 0;  // on the monotonic clock
  };

  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data);
  static gboolean on_timeout(gpointer data);
  void finish(uint32_t id);
  void send_mark(uint32_t id);

  GtkWidget* m_window;
  WebKitWebView* m_view;
  uint32_t m_next_id = 1;
  std::map<uint32_t, Pending> m_pending;
};

}  // namespace larkpen::shell
