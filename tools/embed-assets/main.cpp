// Build step: turns the front-end build folder into the compiled-in asset
// table (each file one Brotli stream) and decodes the window icon (the first
// image of the .ico file) into raw RGBA pixels.
//
//   embed-assets DIST_DIR ICON_ICO OUT_DIR
//
// OUT_DIR receives embedded_assets.bin (every stream and the icon pixels,
// back to back) and embedded_assets.cpp, which pulls the blob in with
// .incbin, so compiling it stays fast however large the front end grows.
#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string key;
  size_t offset;
  size_t size;
};

[[noreturn]] void die(const std::string& message) {
  std::cerr << "embed-assets: " << message << '\n';
  std::exit(1);
}

std::vector<uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path.string());
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> compress(const std::vector<uint8_t>& input, const fs::path& path) {
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(input.size()) + 64);
  size_t out_size = out.size();
  // The stored form is one plain Brotli stream with a 22-bit window.
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_GENERIC, input.size(), input.data(), &out_size,
                             out.data())) {
    die("cannot compress " + path.string());
  }
  out.resize(out_size);
  return out;
}

uint32_t read_le(const std::vector<uint8_t>& bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[at + i];
  return value;
}

struct Icon {
  int width;
  int height;
  std::vector<uint8_t> rgba;
};

// The first image of an .ico file, stored as PNG, as straight RGBA rows.
Icon decode_first_icon(const fs::path& path) {
  auto ico = read_file(path);
  if (ico.size() < 22 || read_le(ico, 0, 2) != 0 || read_le(ico, 2, 2) != 1 || read_le(ico, 4, 2) == 0) {
    die(path.string() + " is not an icon file");
  }
  uint32_t size = read_le(ico, 6 + 8, 4);
  uint32_t offset = read_le(ico, 6 + 12, 4);
  if (uint64_t(offset) + size > ico.size()) die(path.string() + ": first image lies outside the file");
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
  if (loader == nullptr) die(std::string("no PNG loader: ") + error->message);
  if (!gdk_pixbuf_loader_write(loader, ico.data() + offset, size, &error) || !gdk_pixbuf_loader_close(loader, &error)) {
    die(path.string() + ": the first image is not a readable PNG: " + error->message);
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  Icon icon{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const uint8_t* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width; ++x) {
      const uint8_t* p = pixels + y * stride + x * channels;
      icon.rgba.insert(icon.rgba.end(), {p[0], p[1], p[2], uint8_t(channels == 4 ? p[3] : 255)});
    }
  }
  g_object_unref(loader);
  return icon;
}

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) die("usage: embed-assets DIST_DIR ICON_ICO OUT_DIR");
  const fs::path dist = argv[1];
  const fs::path icon_path = argv[2];
  const fs::path out_dir = fs::absolute(argv[3]);
  if (!fs::is_regular_file(dist / "index.html")) {
    die(dist.string() + "/index.html is missing: build the front end first (npm --prefix ui run build)");
  }

  std::vector<fs::path> files;
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (item.is_regular_file()) files.push_back(item.path());
  }
  std::sort(files.begin(), files.end());

  std::vector<uint8_t> blob;
  std::vector<Entry> entries;
  for (const auto& file : files) {
    auto compressed = compress(read_file(file), file);
    std::string key = "/" + fs::relative(file, dist).generic_string();
    entries.push_back({key, blob.size(), compressed.size()});
    blob.insert(blob.end(), compressed.begin(), compressed.end());
  }
  Icon icon = decode_first_icon(icon_path);
  const size_t icon_offset = blob.size();
  blob.insert(blob.end(), icon.rgba.begin(), icon.rgba.end());

  if (out_dir.string().find_first_of("\"\\\n") != std::string::npos) die("the output folder's path must not hold quotes");
  fs::create_directories(out_dir);
  const fs::path blob_path = out_dir / "embedded_assets.bin";
  {
    std::ofstream out(blob_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));
    if (!out) die("cannot write " + blob_path.string());
  }

  std::ostringstream cpp;
  cpp << "// Generated by tools/embed-assets from the front-end build; do not edit.\n"
      << "#include <cstdint>\n\n#include \"embedded_assets.h\"\n\n"
      << "__asm__(\".section .rodata\\n.balign 16\\n.global larkpen_embedded_blob\\n"
      << "larkpen_embedded_blob:\\n.incbin \\\"" << blob_path.string() << "\\\"\\n.previous\\n\");\n"
      << "extern \"C\" const uint8_t larkpen_embedded_blob[];\n\n"
      << "namespace larkpen::embedded {\n\nnamespace {\n\nconst EmbeddedAsset kAssets[] = {\n";
  for (const auto& entry : entries) {
    cpp << "    {" << cpp_string(entry.key) << ", {larkpen_embedded_blob + " << entry.offset << ", " << entry.size
        << "}},\n";
  }
  cpp << "};\n\n}  // namespace\n\n"
      << "std::span<const EmbeddedAsset> assets() { return kAssets; }\n\n"
      << "WindowIcon window_icon() {\n  return {" << icon.width << ", " << icon.height
      << ", {larkpen_embedded_blob + " << icon_offset << ", " << icon.rgba.size() << "}};\n}\n\n"
      << "}  // namespace larkpen::embedded\n";
  const fs::path cpp_path = out_dir / "embedded_assets.cpp";
  std::ofstream out(cpp_path, std::ios::trunc);
  out << cpp.str();
  if (!out) die("cannot write " + cpp_path.string());
  std::printf("embed-assets: %zu files, %zu bytes stored\n", entries.size(), icon_offset);
  return 0;
}
