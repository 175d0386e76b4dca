// Images on the clipboard. The web view gives a paste only the clipboard's
// text, so the shell keeps the page script told whether the clipboard holds
// an image; when the user pastes into editable content while it does, the
// script reads the image from the app's scheme and fires the page's own
// paste event with it as a file, beside the clipboard's text.
#pragma once

#include <webkit2/webkit2.h>

namespace larkpen::shell {

class ClipboardImages {
 public:
  explicit ClipboardImages(WebKitWebView* view);

  // Tells a page that has just loaded what the clipboard holds.
  void page_loaded() { tell_page(); }

  // GET /__larkpen/clipboard-image from the app page: the clipboard's image
  // as PNG, or 404 when it holds none.
  void serve(WebKitURISchemeRequest* request);

 private:
  static void on_owner_change(GtkClipboard*, GdkEvent*, gpointer self);
  void tell_page();

  WebKitWebView* m_view;
};

}  // namespace larkpen::shell
