// The application context: the compiled-in description of the application
// that the window needs before it opens (identity, the one window, the
// embedded front end, the window icon), and the page's grant of the shell's
// built-in commands.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/opener_scope.h"
#include "base/result.h"

namespace larkpen {

struct AppIdentity {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::string_view description;
  std::string_view authors;
  std::string_view package_name;
};

struct WindowConfig {
  std::string_view label;
  std::string_view url;  // the start page inside the embedded assets
  std::string_view title;
  int width = 0;  // inner size in logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

// One file of the front-end build: its path below the build folder with a
// leading "/", and the whole file as one Brotli stream.
struct EmbeddedAsset {
  std::string_view key;
  std::span<const uint8_t> compressed;
};

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const uint8_t> rgba;  // 8-bit RGBA rows, no padding
};

// A decompressed asset as the page receives it.
struct ServedAsset {
  std::string bytes;
  std::string_view content_type;
};

// The read-only asset set; files stay compressed until the page asks.
class AssetSet {
 public:
  explicit AssetSet(std::span<const EmbeddedAsset> table) : m_table(table) {}

  // The asset for a request path ("/" is the entry page); none for a path
  // outside the set. Fails only for a stored stream that does not decode.
  Result<std::optional<ServedAsset>> serve(std::string_view path) const;
  size_t size() const { return m_table.size(); }

 private:
  std::span<const EmbeddedAsset> m_table;
};

struct AppContext {
  AppIdentity identity;
  WindowConfig window;
  AssetSet assets;
  WindowIcon icon;
  // The Content-Security-Policy header sent with every page of the app.
  std::string_view content_security_policy;
};

// Called once, on the context thread, with the compiled-in tables.
AppContext build_app_context(std::span<const EmbeddedAsset> assets, WindowIcon icon);

// The content type the page gets for a file, by its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace larkpen
