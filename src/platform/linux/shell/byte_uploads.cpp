#include "platform/linux/shell/byte_uploads.h"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/shell/gtk_ptr.h"
#include "platform/linux/shell/scheme_reply.h"

namespace larkpen::shell {

namespace {

constexpr gsize kPiece = 1 << 20;

// One body on its way in; it owns itself until it is answered.
struct Upload {
  StagedBodies& bodies;
  GObjectPtr<WebKitURISchemeRequest> request;
  GObjectPtr<GInputStream> body;
  std::string origin;
  std::vector<uint8_t> bytes;
  StagedBodies::Reservation room;
  std::unique_ptr<uint8_t[]> piece;
};

void answer(std::unique_ptr<Upload> upload) {
  upload->room.release();
  bool too_large = upload->bytes.size() > upload->bodies.max_size();
  bool full = !too_large && !upload->bodies.has_room(upload->bytes.size());
  auto kept = upload->bodies.keep(upload->origin, std::move(upload->bytes));
  if (kept.ok()) {
    // A body that no call takes in time goes then, not at the next upload.
    auto lifetime = std::chrono::ceil<std::chrono::seconds>(upload->bodies.lifetime()).count();
    g_timeout_add_seconds(guint(lifetime) + 1, [](gpointer bodies) -> gboolean {
      static_cast<StagedBodies*>(bodies)->expire();
      return G_SOURCE_REMOVE;
    }, &upload->bodies);
    return reply(upload->request.get(), 200, std::move(kept).value(), "text/plain");
  }
  reply(upload->request.get(), too_large ? 413 : full ? 503 : 500, kept.error().message, "text/plain");
}

void read_next(std::unique_ptr<Upload> upload);

// The origin of a request: its Origin header, which WebKit sends for a
// request from another origin; one from the page's own origin carries none,
// and its Referer names the page instead.
std::string request_origin(SoupMessageHeaders* headers) {
  if (headers == nullptr) return "";
  if (const char* origin = soup_message_headers_get_one(headers, "Origin")) return origin;
  const char* referer = soup_message_headers_get_one(headers, "Referer");
  return referer != nullptr && is_app_uri(referer) ? std::string(kOrigin) : "";
}

void on_read(GObject* stream, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Upload> upload(static_cast<Upload*>(data));
  GError* error = nullptr;
  gssize read = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, &error);
  if (read < 0) {
    GErrorPtr owned(error);
    return reply(upload->request.get(), 500, owned->message, "text/plain");
  }
  if (read == 0) {
    if (upload->bytes.capacity() - upload->bytes.size() > kPiece) upload->bytes.shrink_to_fit();
    return answer(std::move(upload));
  }
  upload->bytes.insert(upload->bytes.end(), upload->piece.get(), upload->piece.get() + read);
  // Past the limit the rest is never read.
  if (upload->bytes.size() > upload->bodies.max_size()) return answer(std::move(upload));
  read_next(std::move(upload));
}

void read_next(std::unique_ptr<Upload> upload) {
  if (!upload->piece) upload->piece = std::make_unique<uint8_t[]>(kPiece);
  GInputStream* body = upload->body.get();
  uint8_t* piece = upload->piece.get();
  g_input_stream_read_async(body, piece, kPiece, G_PRIORITY_DEFAULT, nullptr, &on_read, upload.release());
}

// A whole file straight into the bytes a command takes; one byte more than
// the limit is enough to be refused.
std::optional<std::vector<uint8_t>> read_file(const std::string& path, size_t limit) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::vector<uint8_t>> bytes;
  if (fstat(fd, &info) == 0) {
    bytes.emplace(std::min<size_t>(size_t(info.st_size), limit + 1));
    size_t filled = 0;
    while (filled < bytes->size()) {
      ssize_t got = read(fd, bytes->data() + filled, bytes->size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      filled += size_t(got);
    }
    if (filled != bytes->size()) bytes.reset();
  }
  close(fd);
  return bytes;
}

}  // namespace

std::optional<std::string> ByteUploads::admit(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || std::string_view(method) != "POST") {
    reply(request, 405, "POST only", "text/plain");
    return std::nullopt;
  }
  std::string origin = request_origin(webkit_uri_scheme_request_get_http_headers(request));
  if (!m_bodies.admits(origin)) {
    reply(request, 403, "not the app page", "text/plain");
    return std::nullopt;
  }
  return origin;
}

void ByteUploads::receive_file(WebKitURISchemeRequest* request, const std::optional<std::string>& path) {
  auto origin = admit(request);
  if (!origin) return;
  auto bytes = path ? read_file(*path, m_bodies.max_size()) : std::nullopt;
  if (!bytes) return reply(request, 404, "no such dropped file", "text/plain");
  answer(std::unique_ptr<Upload>(new Upload{
      m_bodies, GObjectPtr<WebKitURISchemeRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), nullptr,
      std::move(*origin), std::move(*bytes)}));
}

void ByteUploads::receive(WebKitURISchemeRequest* request) {
  auto origin = admit(request);
  if (!origin) return;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  goffset announced = headers != nullptr ? soup_message_headers_get_content_length(headers) : 0;
  if (announced > goffset(m_bodies.max_size())) {
    return reply(request, 413, "larger than " + std::to_string(m_bodies.max_size()) + " bytes", "text/plain");
  }

  // WebKit announces no length here, so the room held is for the largest body.
  size_t expected = announced > 0 ? size_t(announced) : m_bodies.max_size();
  auto room = m_bodies.reserve(expected);
  if (!room.ok()) return reply(request, 503, room.error().message, "text/plain");
  auto upload = std::unique_ptr<Upload>(new Upload{
      m_bodies, GObjectPtr<WebKitURISchemeRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
      GObjectPtr<GInputStream>(webkit_uri_scheme_request_get_http_body(request)), std::move(*origin), {},
      std::move(room).value()});
  if (!upload->body) return answer(std::move(upload));
  // Room for the largest body costs address space only until it is written.
  upload->bytes.reserve(expected + 1);
  read_next(std::move(upload));
}

}  // namespace larkpen::shell
