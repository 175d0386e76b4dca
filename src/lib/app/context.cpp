/*
 * Holds the app's fixed identity, window settings and content policy, and serves the embedded page
 * files. build_app_context bundles these with the asset table and icon it is given. A request for
 * a path then goes through AssetSet::serve, which finds the matching entry, decompresses it with
 * Brotli and adds a content type chosen by extension. Nothing is cached, so each request
 * decompresses its asset again.
 */
#include "app/context.h"

#include <brotli/decode.h>

#include <array>
#include <memory>

namespace larkpen {

namespace {

// The identifier repeats the text of kAppIdentifier, which names the app's data folder; they are
// separate literals, so a change to one does not reach the other.
constexpr AppIdentity kIdentity{
    .product_name = "Larkpen",
    .version = "0.2.0",
    .identifier = "com.larkpen.desktop",
    .description = "A calm, local-first Markdown writing app",
    .authors = "Larkpen",
    .package_name = "larkpen",
};

constexpr WindowConfig kMainWindow{
    .label = "main",
    .url = "index.html",
    .title = "Larkpen",
    .width = 1320,
    .height = 820,
    .min_width = 980,
    .min_height = 680,
};

// Scripts only from the app (the preview's worker too); no plug-in objects
// and no frames; images may come from anywhere a note links to. Styles allow inline rules because the
// editor injects its own <style> elements; the web fonts come from one
// public font service (its stylesheet host and its font-file host).
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; "
    "script-src 'self'; "
    "object-src 'none'; "
    "frame-src 'none'; "
    "child-src 'none'; "
    "worker-src 'self'; "
    "frame-ancestors 'none'; "
    "base-uri 'none'; "
    "form-action 'none'; "
    "img-src 'self' data: http: https:; "
    "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
    "font-src 'self' https://fonts.gstatic.com";

struct ContentType {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array kContentTypes{
    ContentType{".html", "text/html"},     ContentType{".js", "text/javascript"},
    ContentType{".mjs", "text/javascript"}, ContentType{".css", "text/css"},
    ContentType{".png", "image/png"},      ContentType{".svg", "image/svg+xml"},
    ContentType{".ico", "image/x-icon"},   ContentType{".json", "application/json"},
    ContentType{".woff2", "font/woff2"},   ContentType{".txt", "text/plain"},
};

using DecoderHandle = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;

// Unpacks a whole asset in memory, one buffer at a time. A 150 KiB result needs at least three
// rounds, because each yields at most 64 KiB.
Result<std::string> decompress(std::span<const uint8_t> compressed) {
  DecoderHandle decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return make_error("out of memory");
  std::string out;
  // The decoder advances next_in and lowers available_in itself, so both live outside the loop,
  // while the output pair is reset each round to reuse the buffer.
  size_t available_in = compressed.size();
  const uint8_t* next_in = compressed.data();
  std::array<uint8_t, 64 * 1024> buffer;
  while (true) {
    size_t available_out = buffer.size();
    uint8_t* next_out = buffer.data();
    auto status =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Output is appended before the status is examined, since the round that reports success can
    // also deliver the last bytes.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (status == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (status == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    if (status == BROTLI_DECODER_RESULT_ERROR) {
      return make_error(std::string("corrupt embedded asset: ") +
                        BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
    }
    // What remains is a request for more input. The decoder had all the input from the first call,
    // so the data must end too early.
    return make_error("truncated embedded asset");
  }
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  for (const auto& entry : kContentTypes) {
    // The comparison is case-sensitive, and row order does not matter because no listed extension
    // is the ending of another: "/a.mjs" does not end with ".js".
    if (path.ends_with(entry.extension)) return entry.type;
  }
  return "application/octet-stream";
}

Result<std::optional<ServedAsset>> AssetSet::serve(std::string_view path) const {
  // The content type is later taken from this key too, so "/" is served as text/html.
  std::string_view key = path == "/" ? std::string_view("/index.html") : path;
  for (const auto& asset : m_table) {
    if (asset.key != key) continue;
    // A failed decompression is returned as an error, whereas an unknown path is a success holding
    // an empty optional, so callers can tell the two apart.
    auto bytes = TRY(decompress(asset.compressed));
    return std::optional<ServedAsset>(ServedAsset{std::move(bytes), content_type_for(key)});
  }
  return std::optional<ServedAsset>();
}

AppContext build_app_context(std::span<const EmbeddedAsset> assets, WindowIcon icon) {
  return AppContext{
      .identity = kIdentity,
      .window = kMainWindow,
      .assets = AssetSet(assets),
      .icon = icon,
      .content_security_policy = kContentSecurityPolicy,
  };
}

}  // namespace larkpen
