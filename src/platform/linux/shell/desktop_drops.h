// Files dragged onto the window from the desktop. The web view hands the page
// a file dragged in from outside only as its address, never as a file, so the
// shell takes such a drag over: while it moves, the page script fires the
// page's own dragenter, dragover and dragleave events where it is, and the
// page's answer decides whether the window takes it; at the drop the shell
// hands the script each file's bytes in pieces and the script fires the
// page's drop event with the files. Drags within the page, and drags that
// carry no local file, stay the web view's own. A file larger than the page
// could ever hand back to a command (kMaxByteBody) comes with its name, type
// and size only, so dropping a huge file costs nothing.
//
// A dropped file keeps an id for a short time: when the page sends it to a
// command unchanged, the shell takes its bytes from the disk again instead
// of from the page (byte_uploads.h).
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>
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

  // The path of a file dropped a moment ago under this id, once, and only
  // while it is still the file whose bytes the page got.
  std::optional<std::string> take_dropped(std::string_view id);

 private:
  using Clock = std::chrono::steady_clock;

  struct Dropped {
    std::string path;
    uint64_t size;
    int64_t modified_ns;
    Clock::time_point deadline;
  };

  // Bytes on their way to the page, one piece after the other.
  struct Delivery {
    uint64_t generation;
    std::vector<std::string> paths;  // empty where a file comes without its bytes
    size_t file = 0;
    GObjectPtr<GInputStream> stream;
    int in_flight = 0;
  };

  static gboolean on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
  static void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                      guint time, gpointer self);
  static void on_leave(GtkWidget*, GdkDragContext* context, guint, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self);

  void follow(GdkDragContext* context, gint x, gint y);
  void ask_page(guint time);
  void deliver_drop(gint x, gint y);
  void send_pieces();
  void send_next_piece();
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
  uint64_t m_generation = 0;
  std::optional<Delivery> m_delivery;
};

}  // namespace larkpen::shell
