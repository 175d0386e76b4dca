#include "platform/linux/shell/window.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace larkpen::shell {

namespace {

void set_icon(GtkWidget* window, const WindowIcon& icon) {
  if (icon.width <= 0 || icon.rgba.size() != size_t(icon.width) * size_t(icon.height) * 4) return;
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                        icon.height, icon.width * 4, nullptr, nullptr));
  gtk_window_set_icon(GTK_WINDOW(window), pixbuf.get());
}

// Turns on the web view's features of these identifiers.
void enable_features(WebKitSettings* settings, std::initializer_list<std::string_view> identifiers) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    std::string_view identifier(webkit_feature_get_identifier(feature));
    for (std::string_view wanted : identifiers) {
      if (identifier == wanted) webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
  webkit_feature_list_unref(features);
}

// The microphone for the app page's voice input.
void enable_recording(WebKitSettings* settings, platform::MockCapture capture) {
  webkit_settings_set_enable_media_stream(settings, TRUE);
  if (capture != platform::MockCapture::Off) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
}

}  // namespace

GtkWidget* make_window(const WindowConfig& config, const WindowIcon& icon, GtkWidget* view) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), std::string(config.title).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
  GdkGeometry geometry{};
  geometry.min_width = config.min_width;
  geometry.min_height = config.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  set_icon(window, icon);
  gtk_container_add(GTK_CONTAINER(window), view);
  return window;
}

GObjectPtr<WebKitSettings> page_settings(platform::MockCapture capture) {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  // The embedded pages carry no charset; they are UTF-8.
  webkit_settings_set_default_charset(settings.get(), "utf-8");
  enable_recording(settings.get(), capture);
  // A media recorder for voice input; and a window that draws again only what
  // changed, so a blinking caret costs the caret rather than a redraw of the
  // whole window with a long note's preview in it.
  enable_features(settings.get(), {"MediaRecorder", "UseDamagingInformationForCompositing"});
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  return settings;
}

void add_page_script(WebKitUserContentManager* content, const char* source, const char* world) {
  const char* allowed[] = {"larkpen://localhost/*", nullptr};
  WebKitUserScript* script =
      world == nullptr ? webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr)
                       : webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                                          allowed, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace larkpen::shell
