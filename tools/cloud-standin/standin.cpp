// The stand-in's dispatcher: record, scripted reply, local behaviour, 404;
// and the control endpoint that scripts it.
#include "standin.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <random>

#include "json/reader.h"
#include "json/writer.h"
#include "text/text.h"

namespace larkpen::standin {

namespace {

// Scripts and routes share this key, for example "POST /api/auth/login". The query is not part of
// it, so one entry serves the path with any query.
std::string key_of(const std::string& method, const std::string& path) { return method + " " + path; }

// Closes the server side of this request's connection, so the client gets
// no reply at all. httplib offers no handle on the socket, so it is found by
// its two port numbers.
void drop_connection(const httplib::Request& req, int server_port) {
  // Tries descriptor numbers in turn. The calls below fail for numbers that are closed or not
  // sockets, and getpeername also fails for the listening socket, which has no peer.
  for (int fd = 0; fd < 65536; ++fd) {
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t local_size = sizeof local;
    socklen_t peer_size = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0) continue;
    if (local.sin_family != AF_INET) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) continue;
    // Ports are stored in network byte order, hence ntohs. A client socket in the same process has
    // the two ports the other way round, so it is not taken for the server's side.
    if (ntohs(local.sin_port) == server_port && ntohs(peer.sin_port) == req.remote_port) {
      // Shut down but not closed: the descriptor still belongs to httplib, and closing it here
      // would free its number for reuse while httplib still holds it.
      shutdown(fd, SHUT_RDWR);
      return;
    }
  }
}

json::Value headers_value(const std::multimap<std::string, std::string>& headers) {
  json::Object object;
  for (const auto& [name, value] : headers) object[name] = lossy_utf8(value);
  return object;
}

}  // namespace

// The name must be given in lower case, because handle() stores header names that way;
// "Authorization" would not be found.
std::optional<std::string> ReceivedRequest::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

// Fails only for text that is not a JSON object or has no path. Other members that are absent or
// of the wrong type leave the reply's value unchanged. After a failure the output arguments may
// already be partly filled.
bool parse_scripted_reply(const std::string& json_text, std::string& method, std::string& path, ScriptedReply& reply,
                          std::string& error) {
  auto parsed = json::parse(json_text);
  if (!parsed.ok() || !parsed->is_object()) {
    error = parsed.ok() ? "the script must be a JSON object" : parsed.error().message;
    return false;
  }
  const json::Value& v = *parsed;
  auto text = [&](const char* name, std::string& out) {
    if (const auto* m = v.find(name); m != nullptr && m->is_string()) out = m->as_string();
  };
  auto number = [&](const char* name, int& out) {
    if (const auto* m = v.find(name); m != nullptr && m->is_number()) out = static_cast<int>(m->as_number().positive);
  };
  method = "GET";
  text("method", method);
  text("path", path);
  if (path.empty()) {
    error = "missing path";
    return false;
  }
  number("status", reply.status);
  // A string is sent as it stands, without quotes; any other value is sent as its JSON text, so an
  // object can be written directly in the script.
  if (const auto* m = v.find("body"); m != nullptr) reply.body = m->is_string() ? m->as_string() : json::write(*m);
  text("contentType", reply.content_type);
  number("delayMs", reply.delay_ms);
  number("chunkDelayMs", reply.chunk_delay_ms);
  if (const auto* m = v.find("chunks"); m != nullptr && m->is_array()) {
    for (const auto& chunk : m->as_array()) {
      if (chunk.is_string()) reply.chunks.push_back(chunk.as_string());
    }
  }
  if (const auto* m = v.find("headers"); m != nullptr && m->is_object()) {
    for (const auto& [name, value] : m->as_object()) {
      if (value.is_string()) reply.headers.emplace_back(name, value.as_string());
    }
  }
  // A word other than the two below leaves reply.drop unchanged.
  std::string drop;
  text("drop", drop);
  if (drop == "before-reply") reply.drop = Drop::BeforeReply;
  else if (drop == "mid-body") reply.drop = Drop::MidBody;
  if (const auto* m = v.find("repeat"); m != nullptr && m->is_bool()) reply.repeat = m->as_bool();
  return true;
}

// Sends every path of the five methods to handle(), which does its own dispatching. GET gets a
// null reader because it has no body to read.
Server::Server(std::ostream* log) : m_log(log) {
  std::random_device device;
  // Two draws fill the 64-bit seed; the shift puts the first into the upper half so that they do
  // not overlap.
  m_random_state = (static_cast<uint64_t>(device()) << 32) ^ device();
  auto get = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res, nullptr); };
  auto with_body = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    handle(req, res, &reader);
  };
  m_http.Get("(.*)", get);
  m_http.Post("(.*)", with_body);
  m_http.Put("(.*)", with_body);
  m_http.Patch("(.*)", with_body);
  m_http.Delete("(.*)", with_body);
  add_account_routes();
  add_ai_routes();
}

Server::~Server() { stop(); }

// Returns the port in use, or -1 if it cannot be bound. Port 0 lets the system pick a free one.
int Server::start(int port) {
  if (port == 0) {
    m_port = m_http.bind_to_any_port("127.0.0.1");
  } else {
    m_port = m_http.bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (m_port < 0) return -1;
  {
    std::lock_guard<std::mutex> lock(m_pause_mutex);
    // Cleared before the thread starts; left set by an earlier stop(), it would make every pause
    // return at once.
    m_stopping = false;
  }
  // Binding is already done, so a port failure has been reported before any thread exists. The
  // wait below keeps the caller from going on until the server is running.
  m_thread = std::thread([this] { m_http.listen_after_bind(); });
  while (!m_http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return m_port;
}

// Waiting handlers are woken before the join, which would otherwise sit out their delays. A second
// call finds no joinable thread and does nothing, so the destructor can follow an explicit stop.
void Server::stop() {
  if (m_thread.joinable()) {
    {
      // Setting the flag under the mutex keeps a pause from testing it just before the change and
      // then missing the notification.
      std::lock_guard<std::mutex> lock(m_pause_mutex);
      m_stopping = true;
    }
    m_paused.notify_all();
    m_http.stop();
    m_thread.join();
  }
}

std::string Server::origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }
std::string Server::api_base() const { return origin() + "/api"; }

// Replies for one key queue up and are used in the order they were added.
void Server::script(const std::string& method, const std::string& path, ScriptedReply reply) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_scripts[key_of(method, path)].push_back(std::move(reply));
}

void Server::clear_scripts() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_scripts.clear();
}

// Returns a copy, so the caller can read it without the lock while new requests keep arriving.
std::vector<ReceivedRequest> Server::requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

void Server::clear_requests() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_requests.clear();
}

void Server::route(const std::string& method, const std::string& path, LocalHandler handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_routes[key_of(method, path)] = std::move(handler);
}

// Has its own mutex, so it can be called while m_mutex is held, as save_accounts does. It must not
// take m_mutex itself.
void Server::log(const std::string& line) const {
  if (m_log == nullptr) return;
  std::lock_guard<std::mutex> lock(m_log_mutex);
  *m_log << line << std::endl;
}

// Reads the whole body first, then tries the control endpoint, a scripted reply, the local handler
// and finally a 404. Calls may run at the same time on several threads; the request is local and
// shared state is touched under m_mutex.
void Server::handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
  ReceivedRequest request;
  request.method = req.method;
  request.path = req.path;
  // Taken from the raw target, so it is still percent-encoded: "/a?x=1" gives "x=1".
  if (auto q = req.target.find('?'); q != std::string::npos) request.query = req.target.substr(q + 1);
  for (const auto& [name, value] : req.headers) request.headers.emplace(ascii_lowercase(name), value);
  if (reader != nullptr) {
    if (req.is_multipart_form_data()) {
      (*reader)(
          [&](const httplib::MultipartFormData& header) {
            request.parts.push_back({header.name, header.filename, header.content_type, ""});
            return true;
          },
          [&](const char* data, size_t length) {
            // Content may come in several pieces, all belonging to the part that the header
            // callback added last.
            request.parts.back().content.append(data, length);
            return true;
          });
    } else {
      (*reader)([&](const char* data, size_t length) {
        request.body.append(data, length);
        return true;
      });
    }
  }

  // Handled before recording and scripting, so control calls do not show up in the request list
  // and cannot be overridden by a script.
  if (request.path.rfind("/__control/", 0) == 0) {
    if (!handle_control(request, res)) {
      res.status = 404;
      res.set_content(R"({"error":"unknown control request"})", "application/json");
    }
    return;
  }

  std::optional<ScriptedReply> scripted;
  LocalHandler local;
  {
    // Recording and picking the script happen under one lock, so two simultaneous requests cannot
    // both take the same single-use reply.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(request);
    auto it = m_scripts.find(key_of(request.method, request.path));
    if (it != m_scripts.end() && !it->second.empty()) {
      scripted = it->second.front();
      // A repeating reply stays at the front, so replies queued behind it are not reached until
      // the scripts are cleared.
      if (!scripted->repeat) it->second.pop_front();
    }
    // Copied and called after the lock is released, because the handlers lock m_mutex themselves
    // and would otherwise hang.
    if (auto r = m_routes.find(key_of(request.method, request.path)); r != m_routes.end()) local = r->second;
  }
  if (scripted) {
    send(req, res, *scripted);
    return;
  }
  if (local) {
    LocalReply reply = local(request);
    // Put into the scripted form so that send() serves both kinds. The delay before the reply and
    // the drop mode keep their defaults.
    ScriptedReply as_script;
    as_script.status = reply.status;
    as_script.body = std::move(reply.body);
    as_script.content_type = std::move(reply.content_type);
    as_script.headers = std::move(reply.headers);
    as_script.chunks = std::move(reply.chunks);
    as_script.chunk_delay_ms = reply.chunk_delay_ms;
    send(req, res, as_script);
    return;
  }
  res.status = 404;
  res.set_content(R"({"error":"stand-in has no reply for this request"})", "application/json");
}

// Sleeps for up to ms milliseconds but returns early once stop() sets the flag. The predicate also
// covers a stop that came first and wake-ups without cause.
void Server::pause(int ms) {
  std::unique_lock<std::mutex> lock(m_pause_mutex);
  m_paused.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

void Server::send(const httplib::Request& req, httplib::Response& res, const ScriptedReply& reply) {
  if (reply.delay_ms > 0) pause(reply.delay_ms);
  if (reply.drop == Drop::BeforeReply) {
    drop_connection(req, m_port);
    res.status = 500;
    return;
  }
  res.status = reply.status;
  for (const auto& [name, value] : reply.headers) res.set_header(name, value);
  if (!reply.chunks.empty()) {
    // Copied because httplib runs the provider after send() has returned, when the reply it was
    // given no longer exists.
    auto chunks = reply.chunks;
    int delay = reply.chunk_delay_ms;
    bool drop = reply.drop == Drop::MidBody;
    res.set_chunked_content_provider(reply.content_type, [this, chunks, delay, drop](size_t, httplib::DataSink& sink) {
      for (const auto& chunk : chunks) {
        // A failed write means that the client is gone, so the remaining chunks are skipped and
        // not counted.
        if (!sink.write(chunk.data(), chunk.size())) return false;
        ++m_chunks_sent;
        if (delay > 0) pause(delay);
      }
      // Ending without sink.done() leaves out the closing chunk, so the client can tell that the
      // body was cut off.
      if (drop) return false;
      sink.done();
      return true;
    });
    return;
  }
  if (reply.drop == Drop::MidBody) {
    auto body = reply.body;
    // Promises more than it sends, then closes the connection.
    res.set_content_provider(body.size() + 1024, reply.content_type,
                             [body](size_t offset, size_t, httplib::DataSink& sink) {
                               // The first call sends the whole body and the next one, at a later
                               // offset, gives up. For "abc" the header promises 1027 bytes and 3
                               // arrive. An empty body gives up at once.
                               if (offset == 0 && !body.empty()) return sink.write(body.data(), body.size());
                               return false;
                             });
    return;
  }
  res.set_content(reply.body, reply.content_type);
}

// True means that a reply was set, even an error; false lets handle() answer 404. It runs without
// m_mutex, which the methods it calls take themselves.
bool Server::handle_control(const ReceivedRequest& request, httplib::Response& res) {
  const std::string& path = request.path;
  if (path == "/__control/replies" && request.method == "POST") {
    std::string method;
    std::string script_path;
    ScriptedReply reply;
    std::string error;
    if (!parse_scripted_reply(request.body, method, script_path, reply, error)) {
      res.status = 400;
      res.set_content(json::write(json::Value(json::Object{{"error", error}})), "application/json");
      return true;
    }
    script(method, script_path, std::move(reply));
    res.set_content("{}", "application/json");
    return true;
  }
  if (path == "/__control/replies" && request.method == "DELETE") {
    clear_scripts();
    res.set_content("{}", "application/json");
    return true;
  }
  if (path == "/__control/requests" && request.method == "GET") {
    json::Array list;
    for (const auto& r : requests()) {
      json::Array parts;
      for (const auto& p : r.parts) {
        parts.push_back(json::Object{{"name", p.name},
                                     {"fileName", p.file_name},
                                     {"contentType", p.content_type},
                                     {"content", lossy_utf8(p.content)}});
      }
      list.push_back(json::Object{{"method", r.method},
                                  {"path", r.path},
                                  {"query", lossy_utf8(r.query)},
                                  {"headers", headers_value(r.headers)},
                                  {"body", lossy_utf8(r.body)},
                                  {"parts", parts}});
    }
    res.set_content(json::write(json::Value(list)), "application/json");
    return true;
  }
  if (path == "/__control/requests" && request.method == "DELETE") {
    clear_requests();
    res.set_content("{}", "application/json");
    return true;
  }
  if (path == "/__control/codes" && request.method == "GET") {
    std::string email;
    auto at = request.query.find("email=");
    // Skips the 6 characters of "email=" and takes the rest of the query, so it must be the last
    // parameter. Decoding turns '+' into a space; a plus sign in an address has to be sent as %2B.
    if (at != std::string::npos) email = httplib::detail::decode_url(request.query.substr(at + 6), true);
    auto code = last_code(email);
    res.status = code ? 200 : 404;
    // With no code on record the member is still there, as null, beside the 404.
    res.set_content(json::write(json::Value(json::Object{{"code", code ? json::Value(*code) : json::Value()}})),
                    "application/json");
    return true;
  }
  if (path == "/__control/google/complete" && request.method == "POST") {
    auto parsed = json::parse(request.body);
    const json::Value* id = parsed.ok() ? parsed->find("attemptId") : nullptr;
    const json::Value* email = parsed.ok() ? parsed->find("email") : nullptr;
    // The tests run left to right and stop at the first failure, so as_string is reached only for
    // real strings. A malformed body gets the same 404 as an unknown attempt.
    bool done = id != nullptr && email != nullptr && id->is_string() && email->is_string() &&
                complete_google_attempt(id->as_string(), email->as_string());
    res.status = done ? 200 : 404;
    res.set_content(done ? "{}" : R"({"error":"no such attempt"})", "application/json");
    return true;
  }
  return false;
}

}  // namespace larkpen::standin
