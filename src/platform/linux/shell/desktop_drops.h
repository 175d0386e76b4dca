// Files dragged onto the window from the desktop. The web view hands the page
// a file dragged in from outside only as its address, never as a file, so the
// shell takes such a drag over: while it moves, the page script fires the
// page's own dragenter, dragover and dragleave events where it is, and the
// page's answer decides whether the window takes it; at the drop the script
// reads each file from a one-time address of the app's scheme and fires the
// page's drop event with the files. Drags within the page, and drags that
// carry no local file, stay the web view's own. A file larger than the page
// could ever hand back to a command (kMaxByteBody) comes with its name, type
// and size only, so dropping a huge file costs nothing.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/linux/shell/byte_uploads.h"
#include "platform/linux/shell/gtk_ptr.h"

namespace larkpen::shell {

class DesktopDrops {
 public:
  explicit DesktopDrops(WebKitWebView* view);

  // GET /__larkpen/dropped/ID from the app page: the bytes of one dropped
  // file, once.
  void serve(WebKitURISchemeRequest* request, std::string_view id);

 private:
  using Clock = std::chrono::steady_clock;

  struct Dropped {
    std::string path;
    Clock::time_point deadline;
  };

  static gboolean on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
  static void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                      guint time, gpointer self);
  static void on_leave(GtkWidget*, GdkDragContext* context, guint, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self);

  void follow(GdkDragContext* context, gint x, gint y);
  void ask_page(guint time);
  void deliver_drop(gint x, gint y);
  void forget();

  WebKitWebView* m_view;
  // The drag from outside that is over the view now, and whether it carries
  // files and is therefore the shell's.
  GObjectPtr<GdkDragContext> m_context;
  bool m_ours = false;
  bool m_leave_pending = false;
  gint m_x = 0;
  gint m_y = 0;
  std::vector<std::string> m_paths;
  std::unordered_map<std::string, Dropped> m_dropped;
};

}  // namespace larkpen::shell
