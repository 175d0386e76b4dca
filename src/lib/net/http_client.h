// The HTTP/1.1 client on libcurl: one exchange at a time per client, TLS 1.2
// or newer against the system's root certificates, proxies from the
// environment, redirects never followed.
//
// An exchange has two halves that fail apart: send() fails when no reply
// arrives (connecting, TLS, proxy, time-out before the status line), and the
// body reads fail when the reply's body cannot be read to its end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace larkpen::net {

// Reply bodies read whole are capped, so a hostile or broken server cannot
// make the program hold an unbounded body in memory.
inline constexpr size_t kDefaultBodyLimit = 8 * 1024 * 1024;

struct Header {
  std::string name;
  std::string value;
};

// A multipart/form-data body (RFC 7578) built by hand.
class Multipart {
 public:
  // A boundary of four random 64-bit numbers in hexadecimal joined by "-".
  Multipart();
  explicit Multipart(std::string boundary) : m_boundary(std::move(boundary)) {}

  // Names and file names that hold CR, LF or a double quote, and content
  // types that hold CR or LF, are refused: they would break out of the
  // part's header.
  Result<void> add_text(std::string_view name, std::string_view value);
  Result<void> add_file(std::string_view name, std::string_view file_name, std::string_view content_type,
                        std::string_view bytes);

  const std::string& boundary() const { return m_boundary; }
  std::string content_type() const { return "multipart/form-data; boundary=" + m_boundary; }
  // The finished body, closing delimiter included.
  std::string body() const;

 private:
  std::string m_boundary;
  std::string m_parts;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::string body;
  // Overrides the client's time-out for this exchange (connect to last body byte).
  std::optional<std::chrono::milliseconds> timeout;

  static Request get(std::string url);
  static Request post(std::string url);  // with an empty body unless one is set

  Request& header(std::string name, std::string value);
  Request& bearer(std::string_view token);  // "Authorization: Bearer <token>"
  Request& json_body(std::string json_text);
  Request& multipart_body(const Multipart& form);
  Request& with_timeout(std::chrono::milliseconds limit);
};

// Ends a running exchange from any thread: the transfer stops at once and the
// pending send() or body read fails with kAbortedText. Copies share one state.
class AbortHandle {
 public:
  AbortHandle();
  // Thread-safe; may be called before, during or after the exchange.
  void abort() const;
  bool aborted() const;

 private:
  friend class Transfer;
  struct State {
    std::atomic<bool> aborted{false};
    std::mutex mutex;
    void* multi = nullptr;  // the running transfer's multi handle, for the wake-up
  };
  std::shared_ptr<State> m_state;
};

inline constexpr std::string_view kAbortedText = "request aborted";

class Transfer;

// The start of a reply body: at most a limit of its bytes, and whether the
// body went on past them.
struct BodyStart {
  std::string bytes;
  bool cut = false;
};

// A reply whose status line and headers have arrived; its body is read on demand.
class Response {
 public:
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  uint16_t status() const;
  const std::vector<Header>& headers() const;
  // The last value of a header, its name compared without letter case.
  std::optional<std::string> header(std::string_view name) const;

  // The whole body; fails when it cannot be read to its end or exceeds limit bytes.
  Result<std::string> read_body(size_t limit = kDefaultBodyLimit);
  // The body up to limit bytes; one that goes on is not read further and
  // comes back cut. Fails when the part before the limit cannot be read.
  Result<BodyStart> read_body_start(size_t limit = kDefaultBodyLimit);
  // Hands each piece of the body to on_chunk as it arrives; an error from
  // on_chunk stops the transfer and is returned.
  Result<void> read_chunks(const std::function<Result<void>(std::string_view)>& on_chunk);

 private:
  friend class HttpClient;
  explicit Response(std::unique_ptr<Transfer> transfer);
  std::unique_ptr<Transfer> m_transfer;
};

struct ClientOptions {
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
};

class HttpClient {
 public:
  static Result<HttpClient> create(ClientOptions options = {});

  // Thread-safe: every call makes its own transfer. Fails with the
  // transport's error text when no reply arrives.
  Result<Response> send(const Request& request, const AbortHandle* abort = nullptr) const;

 private:
  explicit HttpClient(ClientOptions options) : m_options(options) {}
  ClientOptions m_options;
};

}  // namespace larkpen::net
