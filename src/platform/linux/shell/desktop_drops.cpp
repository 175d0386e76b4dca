#include "platform/linux/shell/desktop_drops.h"

#include <sys/stat.h>

#include <memory>

#include "commands/staged_bodies.h"
#include "json/writer.h"

namespace larkpen::shell {

namespace {

constexpr auto kDroppedLifetime = std::chrono::seconds(60);
// A multiple of 3, so each piece is Base64 text of its own.
constexpr size_t kPieceSize = 3 << 19;
constexpr int kInFlight = 2;

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

// The regular files of this machine among a drag's addresses.
std::vector<std::string> local_files(GtkSelectionData* data) {
  std::vector<std::string> paths;
  GStrv uris = gtk_selection_data_get_uris(data);
  for (GStrv uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    gchar* host = nullptr;
    GCharPtr path(g_filename_from_uri(*uri, &host, nullptr));
    GCharPtr owned_host(host);
    bool here = host == nullptr || std::string_view(host) == "localhost" || std::string_view(host) == g_get_host_name();
    struct stat info {};
    if (path && here && stat(path.get(), &info) == 0 && S_ISREG(info.st_mode)) paths.emplace_back(path.get());
  }
  g_strfreev(uris);
  return paths;
}

// The type a page sees for a dropped file: by its name, empty when unknown.
std::string media_type(const std::string& name) {
  gboolean uncertain = FALSE;
  GCharPtr content_type(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
  GCharPtr mime(content_type ? g_content_type_get_mime_type(content_type.get()) : nullptr);
  if (uncertain || !mime || std::string_view(mime.get()) == "application/octet-stream") return "";
  return mime.get();
}

struct PageQuestion {
  DesktopDrops* drops;
  GObjectPtr<GdkDragContext> context;
  guint time;
};

}  // namespace

DesktopDrops::DesktopDrops(WebKitWebView* view) : m_view(view) {
  // Pieces and answers still on their way when the window goes reach no page.
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&m_view));
  // Connected handlers run before the web view's own, and a motion or drop
  // that one of them handles never reaches the web view.
  g_signal_connect(view, "drag-motion", G_CALLBACK(&DesktopDrops::on_motion), this);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(&DesktopDrops::on_data), this);
  g_signal_connect(view, "drag-leave", G_CALLBACK(&DesktopDrops::on_leave), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(&DesktopDrops::on_drop), this);
}

gboolean DesktopDrops::on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* self = static_cast<DesktopDrops*>(data);
  // A drag that began in the page is the web view's.
  if (gtk_drag_get_source_widget(context) != nullptr) return FALSE;
  if (context != self->m_context.get()) self->follow(context, x, y);
  self->m_x = x;
  self->m_y = y;
  self->m_leave_pending = false;
  if (!self->m_ours) return FALSE;
  self->ask_page(time);
  return TRUE;
}

void DesktopDrops::follow(GdkDragContext* context, gint x, gint y) {
  m_context.reset(GDK_DRAG_CONTEXT(g_object_ref(context)));
  m_ours = false;
  m_paths.clear();
  m_x = x;
  m_y = y;
}

// The web view asks for the drag's data as soon as it enters; the address
// list shows whether it carries files. If it does, the web view never sees
// that list, so it never starts a drag of its own for it.
void DesktopDrops::on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                           guint time, gpointer self_data) {
  auto* self = static_cast<DesktopDrops*>(self_data);
  if (context != self->m_context.get() || gtk_selection_data_get_target(data) != uri_list()) return;
  if (!self->m_ours) {
    self->m_paths = local_files(data);
    if (self->m_paths.empty()) return;
    self->m_ours = true;
    self->ask_page(time);
  }
  g_signal_stop_emission_by_name(widget, "drag-data-received");
}

// Whether the page takes the drop where the drag is; the window answers the
// desktop with that.
void DesktopDrops::ask_page(guint time) {
  std::string script = "window.__larkpenDesktop.drag(" + std::to_string(m_x) + "," + std::to_string(m_y) + ")";
  auto* question = new PageQuestion{this, GObjectPtr<GdkDragContext>(GDK_DRAG_CONTEXT(g_object_ref(m_context.get()))), time};
  webkit_web_view_evaluate_javascript(
      m_view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PageQuestion> question(static_cast<PageQuestion*>(data));
        GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
        bool takes = value && jsc_value_to_boolean(value.get());
        if (question->context.get() != question->drops->m_context.get()) return;
        gdk_drag_status(question->context.get(), takes ? GDK_ACTION_COPY : GdkDragAction(0), question->time);
      },
      question);
}

// GTK reports a leave before every drop, so the page hears of the leave only
// when no drop follows it.
void DesktopDrops::on_leave(GtkWidget*, GdkDragContext* context, guint, gpointer data) {
  auto* self = static_cast<DesktopDrops*>(data);
  if (context != self->m_context.get()) return;
  self->m_leave_pending = true;
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* self = static_cast<DesktopDrops*>(data);
        if (!self->m_leave_pending || self->m_view == nullptr) return G_SOURCE_REMOVE;
        if (self->m_ours) {
          webkit_web_view_evaluate_javascript(self->m_view, "window.__larkpenDesktop.leave()", -1, nullptr, nullptr,
                                              nullptr, nullptr, nullptr);
        }
        self->forget();
        return G_SOURCE_REMOVE;
      },
      self);
}

gboolean DesktopDrops::on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* self = static_cast<DesktopDrops*>(data);
  if (context != self->m_context.get() || !self->m_ours) return FALSE;
  self->deliver_drop(x, y);
  gtk_drag_finish(context, TRUE, FALSE, time);
  self->forget();
  return TRUE;
}

void DesktopDrops::deliver_drop(gint x, gint y) {
  auto now = Clock::now();
  std::erase_if(m_dropped, [now](const auto& entry) { return entry.second.deadline <= now; });
  Delivery delivery{++m_generation, {}, 0, nullptr};
  json::Writer files;
  files.begin_array();
  for (const auto& path : m_paths) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    auto id = random_id();
    if (!id.ok()) continue;
    GCharPtr name(g_filename_display_basename(path.c_str()));
    bool delivered = uint64_t(info.st_size) <= kMaxByteBody;
    int64_t modified_ns = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (delivered) m_dropped[*id] = Dropped{path, uint64_t(info.st_size), modified_ns, now + kDroppedLifetime};
    delivery.paths.push_back(delivered ? path : std::string());
    files.begin_object();
    files.key("id");
    files.string(*id);
    files.key("name");
    files.string(name.get());
    files.key("type");
    files.string(media_type(name.get()));
    files.key("size");
    files.unsigned_integer(uint64_t(info.st_size));
    files.key("lastModified");
    files.unsigned_integer(uint64_t(modified_ns / 1000000));
    files.key("delivered");
    files.boolean(delivered);
    files.end_object();
  }
  files.end_array();
  std::string script = "window.__larkpenDesktop.dropStart(" + std::to_string(x) + "," + std::to_string(y) + "," +
                       std::move(files).text() + ")";
  webkit_web_view_evaluate_javascript(m_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  m_delivery = std::move(delivery);
  send_pieces();
}

// Pieces of the files' bytes as Base64 text, kInFlight of them on their way
// at a time: the next is read while the page takes one in.
void DesktopDrops::send_pieces() {
  if (m_view == nullptr) return m_delivery.reset();
  while (m_delivery && m_delivery->in_flight < kInFlight) send_next_piece();
}

void DesktopDrops::send_next_piece() {
  Delivery& delivery = *m_delivery;
  std::string script;
  GVariant* pending_arguments = nullptr;
  while (script.empty()) {
    if (delivery.file == delivery.paths.size()) {
      webkit_web_view_evaluate_javascript(m_view, "window.__larkpenDesktop.dropEnd()", -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
      m_delivery.reset();
      return;
    }
    const std::string& path = delivery.paths[delivery.file];
    if (path.empty()) {
      ++delivery.file;
      continue;
    }
    if (!delivery.stream) {
      GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
      delivery.stream.reset(G_INPUT_STREAM(g_file_read(file.get(), nullptr, nullptr)));
    }
    std::string piece(kPieceSize, '\0');
    gsize read = 0;
    bool ok = delivery.stream &&
              g_input_stream_read_all(delivery.stream.get(), piece.data(), piece.size(), &read, nullptr, nullptr);
    if (!ok) {
      script = "window.__larkpenDesktop.dropFailed(" + std::to_string(delivery.file) + ")";
    } else if (read > 0) {
      GCharPtr text(g_base64_encode(reinterpret_cast<const guchar*>(piece.data()), read));
      // As an argument, so the page gets the text without parsing it as script.
      GVariantDict arguments;
      g_variant_dict_init(&arguments, nullptr);
      g_variant_dict_insert(&arguments, "index", "u", guint32(delivery.file));
      g_variant_dict_insert_value(&arguments, "text", g_variant_new_take_string(text.release()));
      pending_arguments = g_variant_dict_end(&arguments);
      script = "window.__larkpenDesktop.dropPiece(index, text)";
    }
    if (!ok || read < piece.size()) {
      delivery.stream.reset();
      ++delivery.file;
    }
  }
  struct Next {
    DesktopDrops* drops;
    uint64_t generation;
  };
  webkit_web_view_call_async_javascript_function(
      m_view, script.c_str(), -1, pending_arguments, nullptr, nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) {
        std::unique_ptr<Next> next(static_cast<Next*>(data));
        auto* drops = next->drops;
        // A newer drop has taken over.
        if (!drops->m_delivery || drops->m_delivery->generation != next->generation) return;
        --drops->m_delivery->in_flight;
        drops->send_pieces();
      },
      new Next{this, delivery.generation});
  ++delivery.in_flight;
}

std::optional<std::string> DesktopDrops::take_dropped(std::string_view id) {
  auto found = m_dropped.find(std::string(id));
  if (found == m_dropped.end()) return std::nullopt;
  Dropped dropped = std::move(found->second);
  m_dropped.erase(found);
  struct stat info {};
  if (dropped.deadline <= Clock::now() || stat(dropped.path.c_str(), &info) != 0 ||
      uint64_t(info.st_size) != dropped.size ||
      int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec != dropped.modified_ns) {
    return std::nullopt;
  }
  return dropped.path;
}

void DesktopDrops::forget() {
  m_context.reset();
  m_ours = false;
  m_leave_pending = false;
  m_paths.clear();
}

}  // namespace larkpen::shell
