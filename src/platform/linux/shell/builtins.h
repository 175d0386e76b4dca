// The shell's own commands that the page may call: the open dialog, the
// close listener, waiting for queued keys, destroying the window, the opener
// and the app queries.
// Names outside this table are not allowed.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/context.h"
#include "commands/command.h"
#include "commands/page_protocol.h"

namespace larkpen::shell {

// The shell's one window while it exists, read on the main thread.
using WindowHandle = std::function<GtkWidget*()>;

// Main thread only: runs the function once the page has taken every key the
// window received before the call (key_drain.h).
using AfterQueuedKeys = std::function<void(std::function<void()>)>;

class Builtins {
 public:
  Builtins(App& app, const AppContext& context, ChannelOrder& order, std::string dialog_answers,
           WindowHandle window, AfterQueuedKeys after_queued_keys);
  Builtins(const Builtins&) = delete;
  Builtins& operator=(const Builtins&) = delete;

  std::span<const CommandRow> rows() const { return m_rows; }

  // Whether the page listens for the close button, and so closes the window
  // itself once it is done.
  bool listens_for_close() const;

  // The close button: tells each close listener; answers whether there was one.
  bool request_close();

  // A page that is gone (reloaded or crashed) answers no close request.
  void forget_page() { m_listeners.clear(); }

 private:
  struct CloseListener {
    std::string event;
    uint32_t channel = 0;
  };

  std::vector<CommandRow> make_rows();
  Result<uint64_t> listen(std::string event, const Channel& handler);
  Result<void> unlisten(uint64_t listener);
  Result<void> destroy_window(const std::string& label);
  Result<void> drain_keys();
  Result<void> open_url(const std::string& url);

  App& m_app;
  const AppContext& m_context;
  ChannelOrder& m_order;
  std::string m_dialog_answers;
  WindowHandle m_window;
  AfterQueuedKeys m_after_queued_keys;
  uint64_t m_next_listener = 1;
  std::map<uint64_t, CloseListener> m_listeners;
  std::vector<CommandRow> m_rows;
};

}  // namespace larkpen::shell
