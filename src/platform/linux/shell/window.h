// The one window and its web view's settings, built from the app's
// configuration; the shell connects their signals.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/context.h"
#include "platform/linux/mock_capture.h"
#include "platform/linux/shell/gtk_ptr.h"

namespace larkpen::shell {

// A top-level window around the view, titled, sized and with its icon; not
// shown yet. GTK owns it until it is destroyed.
GtkWidget* make_window(const WindowConfig& config, const WindowIcon& icon, GtkWidget* view);

// UTF-8 pages, voice recording, and no swipe back and forth. A development
// switch swaps the machine's devices for the web view's mock ones, so
// recording works on a display without a microphone.
GObjectPtr<WebKitSettings> page_settings(platform::MockCapture capture);

// Adds a script that the app page's top frame runs before its own scripts;
// in the page's own world, or in the named script world apart from it.
void add_page_script(WebKitUserContentManager* content, const char* source, const char* world = nullptr);

}  // namespace larkpen::shell
