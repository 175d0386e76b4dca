// A local stand-in for Larkpen Cloud on 127.0.0.1, for tests and for running
// the app with no network. Every request is recorded. A scripted reply for
// its method and path (set through script() or the control endpoint) wins;
// otherwise the route's local behaviour answers, otherwise 404. Accounts,
// sessions and usage live in memory, and also in a file when one is given
// (keep_accounts_in), so that a restart keeps them.
//
// Control endpoint, JSON in and out:
//   POST   /__control/replies   {method, path, status, body, headers{}, contentType,
//                                delayMs, chunks[], chunkDelayMs, drop, repeat}
//          drop: "before-reply" closes the connection without a reply,
//                "mid-body" sends the headers and part of the body, then closes.
//   DELETE /__control/replies   forgets every scripted reply
//   GET    /__control/requests  [{method, path, query, headers{}, body, parts[]}]
//   DELETE /__control/requests  forgets the record
//   GET    /__control/codes?email=...       the last verification code mailed
//   POST   /__control/google/complete {attemptId, email}  lets the next claim succeed
//
// The AI endpoints (a Responses-style model endpoint and the hosted route)
// are described in ai_responses.cpp.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"

namespace larkpen::standin {

struct Part {
  std::string name;
  std::string file_name;
  std::string content_type;
  std::string content;
};

struct ReceivedRequest {
  std::string method;
  std::string path;
  std::string query;  // the raw query text without "?"
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;         // empty for a multipart body, whose parts are below
  std::vector<Part> parts;  // in the order received

  std::optional<std::string> header(const std::string& lower_name) const;
};

enum class Drop { None, BeforeReply, MidBody };

struct ScriptedReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  int delay_ms = 0;                 // before anything is sent
  std::vector<std::string> chunks;  // sent chunked, in place of body, when not empty
  int chunk_delay_ms = 0;
  Drop drop = Drop::None;
  bool repeat = false;  // answers every later request too, instead of once
};

// What a route's local behaviour writes: status, content type and body.
struct LocalReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::string> chunks;  // sent chunked, in place of body, when not empty
  int chunk_delay_ms = 0;
};

using LocalHandler = std::function<LocalReply(const ReceivedRequest&)>;

// Days since the Unix epoch, the unit of the daily AI quota.
uint64_t days_since_epoch();

struct User {
  std::string id;
  std::string email;
  std::string display_name;
  std::string password_hash;  // empty for an account made by Google sign-in
  std::string created_at;
  uint64_t used_today = 0;
  uint64_t usage_day = 0;  // the day that used_today counts

  uint64_t used_on(uint64_t day) const { return day == usage_day ? used_today : 0; }
  void count_use(uint64_t day);
};

class Server {
 public:
  // log receives one line per event worth showing (the mailed codes).
  explicit Server(std::ostream* log = nullptr);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens on 127.0.0.1 (port 0 picks a free one) on a thread of its own;
  // answers the port, or -1 when it cannot bind.
  int start(int port = 0);
  void stop();
  int port() const { return m_port; }
  // "http://127.0.0.1:PORT/api", what a dev build takes as its cloud base address.
  std::string api_base() const;
  std::string origin() const;

  // Thread-safe.
  void script(const std::string& method, const std::string& path, ScriptedReply reply);
  void clear_scripts();
  std::vector<ReceivedRequest> requests() const;
  void clear_requests();
  // How many pieces of chunked bodies have been written so far, over all requests.
  size_t chunks_sent() const { return m_chunks_sent.load(); }

  // Adds or replaces the local behaviour of an exact method and path
  // ("/api/..." or any other path). Thread-safe.
  void route(const std::string& method, const std::string& path, LocalHandler handler);

  // Accounts of the local behaviour.
  std::optional<std::string> last_code(const std::string& email) const;
  // Makes the next claim of the attempt succeed as the user with this e-mail
  // address (created when missing).
  bool complete_google_attempt(const std::string& attempt_id, const std::string& email);
  void log(const std::string& line) const;

  // Loads the accounts, sessions and usage kept in file (none when it does
  // not exist yet) and writes every later change of them back to it. Call
  // before start(). Fails with a message naming the file when it cannot be
  // read or holds anything but what this stand-in writes.
  Result<void> keep_accounts_in(const std::filesystem::path& file);

 private:
  struct GoogleAttempt {
    std::string poll_secret;
    uint64_t expires_at = 0;
    std::optional<std::string> completed_email;
  };

  void handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader);
  bool handle_control(const ReceivedRequest& request, httplib::Response& res);
  void add_account_routes();
  void add_ai_routes();
  void send(const httplib::Request& req, httplib::Response& res, const ScriptedReply& reply);
  // Waits ms milliseconds, or less once stop() has begun, so that a scripted
  // delay never holds up the stop.
  void pause(int ms);
  std::optional<std::string> bearer_user(const ReceivedRequest& request) const;  // the user's e-mail
  uint64_t next_random();
  std::string new_token();
  User& user_for(const std::string& email);
  // Starts a session for the account; answers its token.
  std::string open_session(const std::string& email);
  // Writes the accounts file, when there is one; the caller holds m_mutex.
  void save_accounts();

  httplib::Server m_http;
  std::thread m_thread;
  std::mutex m_pause_mutex;
  std::condition_variable m_paused;
  bool m_stopping = false;  // guarded by m_pause_mutex
  std::atomic<size_t> m_chunks_sent{0};
  int m_port = -1;
  std::ostream* m_log;
  mutable std::mutex m_log_mutex;

  mutable std::mutex m_mutex;
  std::map<std::string, std::deque<ScriptedReply>> m_scripts;  // key: "METHOD path"
  std::vector<ReceivedRequest> m_requests;
  std::map<std::string, LocalHandler> m_routes;
  std::map<std::string, User> m_users;              // by e-mail address
  std::map<std::string, std::string> m_codes;       // e-mail -> last code
  std::map<std::string, std::string> m_sessions;    // token digest -> e-mail
  std::map<std::string, GoogleAttempt> m_attempts;  // by attempt id
  uint64_t m_random_state;
  std::optional<std::filesystem::path> m_accounts_file;
};

// Reads the JSON text of a control request into a scripted reply.
bool parse_scripted_reply(const std::string& json_text, std::string& method, std::string& path, ScriptedReply& reply,
                          std::string& error);

}  // namespace larkpen::standin
