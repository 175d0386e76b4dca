/*
 * Serves the clipboard's image to the page and tells it by script whether there is one, both
 * through asynchronous GTK callbacks. serve asks for PNG first; on_png replies with it or passes
 * the request to on_image, which converts. One reference to the request travels along that chain
 * and is released by whichever callback replies. Owner changes and page loads both end in
 * tell_page, which asks only for the list of formats.
 */
#include "platform/linux/shell/clipboard_images.h"

#include <string>

#include "platform/linux/shell/gtk_ptr.h"
#include "platform/linux/shell/scheme_reply.h"

namespace larkpen::shell {

namespace {

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

void reply_png(WebKitURISchemeRequest* request, const char* bytes, gsize size) {
  reply(request, 200, std::string(bytes, size), "image/png");
}

// An image that the clipboard offers in another format, as PNG.
void on_image(GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
  // Adopts the reference that serve took, so both returns below release it.
  GObjectPtr<WebKitURISchemeRequest> request(static_cast<WebKitURISchemeRequest*>(data));
  gchar* png = nullptr;
  gsize size = 0;
  // No image and a failed conversion get the same 404.
  if (pixbuf == nullptr || !gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", nullptr, nullptr)) {
    return reply(request.get(), 404, "no image on the clipboard", "text/plain");
  }
  GCharPtr owned(png);
  reply_png(request.get(), png, size);
}

// PNG bytes as the clipboard's owner gave them, else a conversion.
void on_png(GtkClipboard* board, GtkSelectionData* data, gpointer request) {
  // GTK gives a negative length when retrieval failed, so the test for more than 0 covers failed,
  // missing and empty data alike.
  gint size = data != nullptr ? gtk_selection_data_get_length(data) : -1;
  if (size > 0) {
    GObjectPtr<WebKitURISchemeRequest> owned(static_cast<WebKitURISchemeRequest*>(request));
    return reply_png(owned.get(), reinterpret_cast<const char*>(gtk_selection_data_get_data(data)), gsize(size));
  }
  // The reference goes on as a raw pointer; an owner here would drop it before on_image replies.
  gtk_clipboard_request_image(board, &on_image, request);
}

}  // namespace

ClipboardImages::ClipboardImages(WebKitWebView* view) : m_view(view) {
  // The clipboard outlives the window; its news then reach no page.
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&m_view));
  g_signal_connect(clipboard(), "owner-change", G_CALLBACK(&ClipboardImages::on_owner_change), this);
}

void ClipboardImages::on_owner_change(GtkClipboard*, GdkEvent*, gpointer self) {
  static_cast<ClipboardImages*>(self)->tell_page();
}

void ClipboardImages::tell_page() {
  gtk_clipboard_request_targets(
      clipboard(),
      [](GtkClipboard*, GdkAtom* targets, gint count, gpointer data) {
        auto* self = static_cast<ClipboardImages*>(data);
        // The answer can arrive after the view is gone, when the weak pointer has set m_view to
        // null.
        if (self->m_view == nullptr) return;
        bool image = targets != nullptr && gtk_targets_include_image(targets, count, FALSE);
        std::string script = std::string("window.__larkpenDesktop.clipboard(") + (image ? "true" : "false") + ")";
        webkit_web_view_evaluate_javascript(self->m_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
      },
      this);
}

void ClipboardImages::serve(WebKitURISchemeRequest* request) {
  gtk_clipboard_request_contents(clipboard(), gdk_atom_intern_static_string("image/png"), &on_png,
                                 g_object_ref(request));
}

}  // namespace larkpen::shell
