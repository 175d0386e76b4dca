// The libcurl transfer behind HttpClient: one easy handle driven by its own
// multi handle, so a transfer can stop after the headers, hand out the body
// piece by piece, and be woken by an abort from another thread.
#include "net/http_client.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include "net/curl_library.h"
#include "net/url.h"
#include "text/text.h"

namespace larkpen::net {

namespace {

// The deleters call through the loaded table, so a handle may only be made after load_curl()
// succeeded. unique_ptr skips them for a null handle.
struct EasyDeleter {
  void operator()(CURL* easy) const { curl().easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl().multi_cleanup(multi); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }
// The double quote counts too, because names are written between quotes in the part header and a
// quote would end them early.
bool unsafe_in_part_header(std::string_view s) { return s.find_first_of("\r\n\"") != std::string_view::npos; }

// The lower-case name wins, and a variable set to nothing counts as unset: with https_proxy empty
// and HTTPS_PROXY filled, the latter is used. The text belongs to the environment, so callers copy
// it.
const char* environment(const char* lower, const char* upper) {
  const char* value = std::getenv(lower);
  if (value == nullptr || *value == '\0') value = std::getenv(upper);
  if (value == nullptr || *value == '\0') return nullptr;
  return value;
}

// The proxy for this URL from the environment, read here because libcurl on
// its own ignores the upper-case HTTP_PROXY. Empty means a direct connection.
std::string proxy_for(const Url& url) {
  // Loopback hosts go direct whatever the variables say.
  if (url.host() && is_loopback_host(*url.host())) return "";
  const char* proxy = nullptr;
  if (url.scheme() == "https") proxy = environment("https_proxy", "HTTPS_PROXY");
  else if (url.scheme() == "http") proxy = environment("http_proxy", "HTTP_PROXY");
  // The general variable is asked only when the one for the scheme gave nothing.
  if (proxy == nullptr) proxy = environment("all_proxy", "ALL_PROXY");
  return proxy == nullptr ? "" : proxy;
}

}  // namespace

// ---- Multipart ----

Multipart::Multipart() {
  std::random_device device;
  std::mt19937_64 generator((static_cast<uint64_t>(device()) << 32) ^ device());
  static constexpr char kHex[] = "0123456789abcdef";
  for (int n = 0; n < 4; ++n) {
    if (n > 0) m_boundary += '-';
    uint64_t v = generator();
    // Takes four bits at a time from the top, so leading zeros are kept and each number gives 16
    // digits. Four groups and three dashes make 67 characters, within the 70 that MIME allows a
    // boundary.
    for (int shift = 60; shift >= 0; shift -= 4) m_boundary += kHex[(v >> shift) & 0xF];
  }
}

Result<void> Multipart::add_text(std::string_view name, std::string_view value) {
  if (unsafe_in_part_header(name)) return make_error("invalid form field name");
  // A part opens with its delimiter line and ends with a line break, so parts can simply follow
  // one another. The name is checked before this, so a refused part leaves m_parts as it was.
  m_parts += "--" + m_boundary + "\r\nContent-Disposition: form-data; name=\"" + std::string(name) + "\"\r\n\r\n";
  m_parts += value;
  m_parts += "\r\n";
  return {};
}

Result<void> Multipart::add_file(std::string_view name, std::string_view file_name, std::string_view content_type,
                                 std::string_view bytes) {
  // A quote may stand in a content type's parameter value, never a line break.
  if (unsafe_in_part_header(name) || unsafe_in_part_header(file_name) || has_line_break(content_type)) {
    return make_error("invalid form part header");
  }
  m_parts += "--" + m_boundary + "\r\nContent-Disposition: form-data; name=\"" + std::string(name) +
             "\"; filename=\"" + std::string(file_name) + "\"\r\nContent-Type: " + std::string(content_type) +
             "\r\n\r\n";
  m_parts += bytes;
  m_parts += "\r\n";
  return {};
}

// The closing delimiter is added to a copy, so more parts may be added after a call. Without parts
// the body is the closing delimiter alone.
std::string Multipart::body() const { return m_parts + "--" + m_boundary + "--\r\n"; }

// ---- Request ----

Request Request::get(std::string url) {
  Request request;
  request.method = "GET";
  request.url = std::move(url);
  return request;
}

Request Request::post(std::string url) {
  Request request;
  request.method = "POST";
  request.url = std::move(url);
  return request;
}

Request& Request::header(std::string name, std::string value) {
  // Appends without looking for an earlier header of the same name; json_body() and
  // multipart_body() add their Content-Type this way too.
  headers.push_back({std::move(name), std::move(value)});
  return *this;
}

Request& Request::bearer(std::string_view token) { return header("Authorization", "Bearer " + std::string(token)); }

Request& Request::json_body(std::string json_text) {
  body = std::move(json_text);
  return header("Content-Type", "application/json");
}

Request& Request::multipart_body(const Multipart& form) {
  body = form.body();
  // The type names the form's boundary, which must be the one used in the body, so both come from
  // the same form.
  return header("Content-Type", form.content_type());
}

Request& Request::with_timeout(std::chrono::milliseconds limit) {
  timeout = limit;
  return *this;
}

// ---- Abort ----

AbortHandle::AbortHandle() : m_state(std::make_shared<State>()) {}

void AbortHandle::abort() const {
  // The flag is set before the wake-up, so a woken pump() finds it. If no transfer is registered
  // yet, the flag alone is enough, since pump() reads it before doing any work.
  m_state->aborted = true;
  // Held during the wake-up so that ~Transfer() cannot free the multi handle in the middle of it.
  std::lock_guard<std::mutex> lock(m_state->mutex);
  if (m_state->multi != nullptr) curl().multi_wakeup(static_cast<CURLM*>(m_state->multi));
}

bool AbortHandle::aborted() const { return m_state->aborted.load(); }

// ---- Transfer ----

class Transfer {
 public:
  // An empty buffer tells failure_text() that libcurl has written no message.
  Transfer() { m_error[0] = '\0'; }
  // libcurl holds pointers to this object and its buffers, so it must stay at one address.
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  ~Transfer() {
    if (m_abort) {
      // Unregisters first: once the lock is released, abort() sees null and no longer touches the
      // multi handle that is about to go.
      std::lock_guard<std::mutex> lock(m_abort->mutex);
      m_abort->multi = nullptr;
    }
    // The easy handle has to leave the multi handle before either is cleaned up by the member
    // destructors.
    if (m_multi && m_easy) curl().multi_remove_handle(m_multi.get(), m_easy.get());
  }

  Result<void> start(const Request& request, std::chrono::milliseconds timeout, const AbortHandle* abort) {
    for (const auto& h : request.headers) {
      // A line break would start another header line, and a colon in the name would move the split
      // between name and value. This runs before any handle exists.
      if (has_line_break(h.name) || has_line_break(h.value) || h.name.empty() ||
          h.name.find(':') != std::string::npos) {
        return make_error("invalid request header");
      }
    }
    auto url = Url::parse(request.url);
    if (!url.ok()) return make_error("invalid URL: " + request.url);
    if (url->scheme() != "http" && url->scheme() != "https") return make_error("unsupported URL scheme");

    m_easy.reset(curl().easy_init());
    m_multi.reset(curl().multi_init());
    if (!m_easy || !m_multi) return make_error("cannot create an HTTP transfer");
    CURL* e = m_easy.get();
    // Copied because libcurl reads POST data from the caller's memory, and the caller's request
    // may be gone while the reply is still being read.
    m_body = request.body;
    m_url = url->href();

    curl().easy_setopt(e, CURLOPT_URL, m_url.c_str());
    curl().easy_setopt(e, CURLOPT_ERRORBUFFER, m_error);
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // An HTTP/1.1 client: the TLS handshake offers no HTTP/2.
    curl().easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // a bearer token must never follow a redirect
    // This constant sets the lowest version accepted, so newer ones are still negotiated.
    curl().easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // The clock covers the whole exchange and goes on running between send() and the body reads.
    // libcurl takes 0 as no limit.
    curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    // Without this, a proxy's own "200" answer to CONNECT would reach on_header() and pass for the
    // server's reply headers.
    curl().easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    m_proxy = proxy_for(*url);
    // An empty string turns proxies off, whereas leaving the option unset would let libcurl
    // consult the environment itself.
    curl().easy_setopt(e, CURLOPT_PROXY, m_proxy.c_str());
    const char* no_proxy = environment("no_proxy", "NO_PROXY");
    m_no_proxy = no_proxy == nullptr ? "" : no_proxy;
    curl().easy_setopt(e, CURLOPT_NOPROXY, m_no_proxy.c_str());

    if (request.method == "GET") {
      curl().easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
      // POSTFIELDS below already makes the request a POST; for other methods this replaces only
      // the word on the request line. A GET sends no body, even if the request has one.
      if (request.method != "POST") curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      curl().easy_setopt(e, CURLOPT_POSTFIELDS, m_body.data());
      // The explicit size lets the body hold zero bytes and makes an empty body a real one of
      // length 0.
      curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
    }

    curl_slist* list = nullptr;
    auto append = [&](const std::string& line) {
      // A failed append returns null and leaves the old list intact, so list keeps its value and
      // can still be freed.
      curl_slist* next = curl().slist_append(list, line.c_str());
      if (next != nullptr) list = next;
      return next != nullptr;
    };
    bool appended = true;
    for (const auto& h : request.headers) appended = appended && append(h.name + ": " + h.value);
    // Large bodies go at once, without waiting for "100 Continue".
    appended = appended && append("Expect:");
    // A body without a declared type goes without one (libcurl would call it a form).
    bool typed = std::any_of(request.headers.begin(), request.headers.end(),
                             [](const Header& h) { return equals_ascii_ci(h.name, "Content-Type"); });
    if (request.method != "GET" && !typed) appended = appended && append("Content-Type:");
    // Takes ownership before the check, so a partly built list is freed on failure. libcurl does
    // not copy the list, so it must last as long as the transfer.
    m_headers.reset(list);
    if (!appended) return make_error("cannot build the request headers");
    curl().easy_setopt(e, CURLOPT_HTTPHEADER, m_headers.get());

    // The callbacks are static functions that get this object as their last argument. They run
    // inside multi_perform, on the thread that called pump().
    curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl().easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_data);
    curl().easy_setopt(e, CURLOPT_WRITEDATA, this);

    if (curl().multi_add_handle(m_multi.get(), e) != CURLM_OK) return make_error("cannot start the HTTP transfer");
    // Registered only once the multi handle is set up. An abort that came earlier has left its
    // flag, which pump() checks first.
    if (abort != nullptr) {
      m_abort = abort->m_state;
      std::lock_guard<std::mutex> lock(m_abort->mutex);
      m_abort->multi = m_multi.get();
    }
    return {};
  }

  // Drives the transfer until the headers are in or it ended.
  Result<void> await_headers() {
    // pump() also succeeds when the transfer ends, so the flag tells the two cases apart. Body
    // bytes that arrive in the same round wait in m_pending, and an error after the headers is
    // left for the body reads to report.
    TRY_VOID(pump([this] { return m_headers_done; }));
    if (m_headers_done) return {};
    return make_error(failure_text());
  }

  // Drives the transfer until done(), the end, or an abort.
  template <typename Done>
  Result<void> pump(Done done) {
    while (true) {
      if (m_abort && m_abort->aborted) return make_error(std::string(kAbortedText));
      int running = 0;
      if (curl().multi_perform(m_multi.get(), &running) != CURLM_OK) return make_error("HTTP transfer failed");
      int queued = 0;
      // Empties the message queue. m_result means something only after the DONE message has set
      // m_finished.
      while (CURLMsg* message = curl().multi_info_read(m_multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE) {
          m_finished = true;
          m_result = message->data.result;
        }
      }
      // Checked again because an abort may have come during multi_perform; it then takes
      // precedence over a finished transfer.
      if (m_abort && m_abort->aborted) return make_error(std::string(kAbortedText));
      if (done() || m_finished) return {};
      // Sleeps until a socket is ready, abort() wakes it or a second has passed. A wake-up sent
      // between the check above and this call is not lost: libcurl makes the next poll return at
      // once.
      if (curl().multi_poll(m_multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
        return make_error("HTTP transfer failed");
      }
    }
  }

  std::string failure_text() const {
    // Our own causes come first, because a callback that refuses data makes libcurl report only a
    // general write error. With the default limit the text says "8 MiB".
    if (m_too_large) return "the reply body is larger than " + std::to_string(m_limit / (1024 * 1024)) + " MiB";
    if (m_callback_failed) return m_callback_error;
    if (m_error[0] != '\0') return m_error;
    return curl().easy_strerror(m_result);
  }

  Result<std::string> read_body(size_t limit) {
    m_limit = limit;
    // Bytes that came with the headers were accepted under the default limit, so they are measured
    // against the caller's limit before anything more is read.
    if (m_consumed + m_pending.size() > m_limit) m_too_large = true;
    if (m_too_large) return make_error(failure_text());
    // Never done by itself, so this runs until the transfer ends or is aborted.
    TRY_VOID(pump([] { return false; }));
    if (m_result != CURLE_OK) return make_error(failure_text());
    m_consumed += m_pending.size();
    return std::move(m_pending);
  }

  Result<void> read_chunks(const std::function<Result<void>(std::string_view)>& on_chunk) {
    // Pieces are passed on rather than collected, so no size limit applies.
    m_limit = SIZE_MAX;
    // Points at the caller's function, which is only sure to exist during this call; every way out
    // below sets it back to null.
    m_chunk_sink = &on_chunk;
    // Pieces that came with the headers go first.
    if (!m_pending.empty()) {
      // Moved out and then cleared, since a moved-from string has no guaranteed content.
      std::string first = std::move(m_pending);
      m_pending.clear();
      auto delivered = on_chunk(first);
      if (!delivered.ok()) {
        m_chunk_sink = nullptr;
        return delivered;
      }
    }
    auto pumped = pump([this] { return m_callback_failed; });
    m_chunk_sink = nullptr;
    // Looked at before pumped, so that the caller gets the error from on_chunk and not libcurl's
    // write error.
    if (m_callback_failed) return make_error(m_callback_error);
    TRY_VOID(std::move(pumped));
    if (m_result != CURLE_OK) return make_error(failure_text());
    return {};
  }

  uint16_t status() const { return m_status; }
  const std::vector<Header>& headers() const { return m_response_headers; }

 private:
  // libcurl calls this once for each header line, without a terminating zero. Returning anything
  // but the full length would fail the transfer, so lines that are not understood are still
  // reported as taken.
  static size_t on_header(char* data, size_t size, size_t count, void* self_pointer) {
    auto* self = static_cast<Transfer*>(self_pointer);
    std::string_view line(data, size * count);
    if (line.substr(0, 5) == "HTTP/") {
      // A new status line: an interim reply (100 Continue) is forgotten.
      self->m_response_headers.clear();
      self->m_status = 0;
      auto space = line.find(' ');
      if (space != std::string_view::npos) {
        unsigned code = 0;
        // Reads at most three digits after the first space: in "HTTP/1.1 404 Not Found" the space
        // is at 8, so positions 9 to 11 give 404. Without digits the status stays 0.
        for (size_t i = space + 1; i < line.size() && i < space + 4; ++i) {
          char c = line[i];
          if (c < '0' || c > '9') break;
          code = code * 10 + static_cast<unsigned>(c - '0');
        }
        self->m_status = static_cast<uint16_t>(code);
      }
      return line.size();
    }
    if (line == "\r\n" || line == "\n") {
      // A blank line ends a header block, but after an interim status such as 100 the real reply
      // is still to come.
      if (self->m_status >= 200) self->m_headers_done = true;
      return line.size();
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      // Drops the blanks and line end around the value: "Content-Type: text/html\r\n" is stored as
      // "Content-Type" and "text/html".
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
        value.remove_suffix(1);
      }
      self->m_response_headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    }
    return line.size();
  }

  // Passes the piece to the sink during read_chunks(), otherwise collects it in m_pending.
  // Returning 0 for a piece that has bytes makes libcurl end the transfer with a write error.
  static size_t on_data(char* data, size_t size, size_t count, void* self_pointer) {
    auto* self = static_cast<Transfer*>(self_pointer);
    std::string_view piece(data, size * count);
    if (self->m_chunk_sink != nullptr) {
      auto delivered = (*self->m_chunk_sink)(piece);
      if (!delivered.ok()) {
        self->m_callback_failed = true;
        self->m_callback_error = std::move(delivered).error().message;
        return 0;
      }
      return piece.size();
    }
    // Tested before appending, so m_pending does not grow past the limit. With a limit of 10 and 8
    // bytes held, a piece of 2 fits and one of 3 is refused.
    if (self->m_consumed + self->m_pending.size() + piece.size() > self->m_limit) {
      self->m_too_large = true;
      return 0;
    }
    self->m_pending.append(piece);
    return piece.size();
  }

  // Members are destroyed in reverse order, so the header list goes first, then the multi handle,
  // then the easy handle.
  EasyHandle m_easy;
  MultiHandle m_multi;
  Slist m_headers;
  std::shared_ptr<AbortHandle::State> m_abort;
  std::string m_url;
  std::string m_body;
  std::string m_proxy;
  std::string m_no_proxy;
  char m_error[CURL_ERROR_SIZE];

  uint16_t m_status = 0;
  bool m_headers_done = false;
  std::vector<Header> m_response_headers;
  bool m_finished = false;
  CURLcode m_result = CURLE_OK;

  // Body bytes received but not yet handed to the caller.
  std::string m_pending;
  // Bytes already returned by read_body(), which still count towards its limit.
  size_t m_consumed = 0;
  size_t m_limit = kDefaultBodyLimit;
  bool m_too_large = false;
  const std::function<Result<void>(std::string_view)>* m_chunk_sink = nullptr;
  bool m_callback_failed = false;
  std::string m_callback_error;
};

// ---- Response ----

Response::Response(std::unique_ptr<Transfer> transfer) : m_transfer(std::move(transfer)) {}
// Defaulted here, where Transfer is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

uint16_t Response::status() const { return m_transfer->status(); }
const std::vector<Header>& Response::headers() const { return m_transfer->headers(); }

std::optional<std::string> Response::header(std::string_view name) const {
  std::optional<std::string> found;
  for (const auto& h : m_transfer->headers()) {
    // Goes on after a match, so a later header of the same name replaces an earlier one.
    if (equals_ascii_ci(h.name, name)) found = h.value;
  }
  return found;
}

Result<std::string> Response::read_body(size_t limit) { return m_transfer->read_body(limit); }

Result<void> Response::read_chunks(const std::function<Result<void>(std::string_view)>& on_chunk) {
  return m_transfer->read_chunks(on_chunk);
}

Result<BodyStart> Response::read_body_start(size_t limit) {
  BodyStart start;
  auto read = read_chunks([&](std::string_view chunk) -> Result<void> {
    // Cannot wrap below zero, as no more than room bytes are added each time. With a limit of 10
    // and chunks of 6 and 7, the second finds room for 4, adds those and sets cut. A body of
    // exactly 10 bytes is not cut.
    size_t room = limit - start.bytes.size();
    start.bytes.append(chunk.substr(0, room));
    if (chunk.size() <= room) return {};
    start.cut = true;
    return make_error("cut");  // stops the transfer; the start is all that is kept
  });
  // The error made above to stop the transfer is expected and dropped; any other is returned, even
  // if some bytes were collected.
  if (!read.ok() && !start.cut) return std::move(read).error();
  return start;
}

// ---- Client ----

Result<HttpClient> HttpClient::create(ClientOptions options) {
  // Loading here means that the library table is ready for every client create() returns, which
  // the transfers and their deleters rely on.
  const auto& library = load_curl();
  if (!library.ok()) return library.error();
  const curl_version_info_data* info = (*library)->version_info(CURLVERSION_NOW);
  if (info == nullptr || (info->features & CURL_VERSION_SSL) == 0) return make_error("TLS support is missing");
  return HttpClient(options);
}

Result<Response> HttpClient::send(const Request& request, const AbortHandle* abort) const {
  // On the heap because libcurl keeps its address: the Response takes over this same object
  // without moving it. On an early return its destructor detaches the abort handle and frees the
  // handles.
  auto transfer = std::make_unique<Transfer>();
  TRY_VOID(transfer->start(request, request.timeout.value_or(m_options.timeout), abort));
  TRY_VOID(transfer->await_headers());
  return Response(std::move(transfer));
}

}  // namespace larkpen::net
