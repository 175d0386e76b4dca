// The stand-in's local account behaviour: e-mail codes (written to the log
// instead of mailed), registration, sign-in, the account and its usage,
// sign-out, Google desktop attempts, and speech to text that only counts bytes.
#include <chrono>
#include <ctime>

#include "json/reader.h"
#include "json/writer.h"
#include "secrets.h"
#include "standin.h"

namespace larkpen::standin {

namespace {

// Unix time from the system clock, since its callers turn it into UTC dates, day numbers and
// expiry times.
uint64_t now_seconds() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Formats seconds as UTC text: 86400 becomes "1970-01-02T00:00:00Z". gmtime_r fills the caller's
// own tm, so handlers on different threads share no static buffer.
std::string iso_time(uint64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

LocalReply json_reply(int status, const json::Value& value) { return LocalReply{status, json::write(value)}; }
LocalReply error_reply(int status, const std::string& message) {
  return json_reply(status, json::Object{{"error", message}});
}

// A missing member and one of another type both come back as an empty string, so handlers test for
// a usable value instead of a JSON type. A numeric "email", for instance, fails send-code's test
// for '@'.
std::string member(const json::Value& body, const char* name) {
  const json::Value* m = body.find(name);
  return (m != nullptr && m->is_string()) ? m->as_string() : std::string();
}

// Used for the figures that /api/ai/usage reports. The limit that refuses a request is
// kHostedDailyQuota in ai_responses.cpp, so the two must change together or the report will
// disagree with the refusals.
constexpr uint64_t kDailyQuota = 200;

}  // namespace

// Whole UTC days by integer division: second 172799 is still day 1 and 172800 begins day 2. Usage
// counts therefore roll over at midnight UTC, the moment the usage route reports as "reset".
uint64_t days_since_epoch() { return now_seconds() / 86400; }

// No timer clears the counts; the first use on another day does. With usage_day 10 and used_today
// 5, a call for day 11 leaves day 11 with a count of 1. The hosted AI route calls this under
// m_mutex and saves afterwards.
void User::count_use(uint64_t day) {
  if (day != usage_day) {
    usage_day = day;
    used_today = 0;
  }
  ++used_today;
}

// Advances m_random_state on each call without locking, so the caller must hold m_mutex; two
// threads could otherwise draw the same number.
uint64_t Server::next_random() {
  // splitmix64 over a seed from the system's random source.
  uint64_t z = (m_random_state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Joins four 64-bit draws into 64 hex digits. It serves session tokens, Google attempt ids and
// poll secrets, and the AI routes cut their response ids from its first 16 digits. The caller
// holds m_mutex, as next_random needs it.
std::string Server::new_token() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 4; ++i) {
    uint64_t z = next_random();
    // Goes from the top four bits down to the lowest and writes zeros too, so each draw gives
    // exactly 16 digits.
    for (int shift = 60; shift >= 0; shift -= 4) token += kHex[(z >> shift) & 0xF];
  }
  return token;
}

// Finds the account or creates it. The caller holds m_mutex and must save afterwards, since
// nothing is written here. The reference stays valid when more accounts are added, because
// std::map does not move its elements. Keys are compared exactly, so two spellings that differ in
// case are two accounts.
User& Server::user_for(const std::string& email) {
  auto it = m_users.find(email);
  if (it != m_users.end()) return it->second;
  // Accounts are never removed, so the count names the next one.
  User user;
  user.id = "user-" + std::to_string(m_users.size() + 1);
  user.email = email;
  user.display_name = email.substr(0, email.find('@'));
  user.created_at = iso_time(now_seconds());
  return m_users.emplace(email, std::move(user)).first->second;
}

// Keeps the digest and hands the token itself to the client, so it cannot be read back later. The
// caller holds m_mutex and has made sure that the account exists. The save also writes whatever
// the caller has just changed in the account, so set those fields first.
std::string Server::open_session(const std::string& email) {
  std::string token = new_token();
  m_sessions[token_digest(token)] = email;
  save_accounts();
  return token;
}

// Takes no lock itself: callers already hold m_mutex, and locking it twice on one thread would
// hang. Empty when the header is missing, has another scheme or carries an unknown token.
std::optional<std::string> Server::bearer_user(const ReceivedRequest& request) const {
  auto header = request.header("authorization");
  // rfind from position 0 tests for a prefix. "Bearer " is 7 characters long, hence the substr(7)
  // below.
  if (!header || header->rfind("Bearer ", 0) != 0) return std::nullopt;
  auto it = m_sessions.find(token_digest(header->substr(7)));
  if (it == m_sessions.end()) return std::nullopt;
  return it->second;
}

// Locks m_mutex itself, so it must not be called from code that holds it. A code stays readable
// until a newer one replaces it or a successful registration uses it up.
std::optional<std::string> Server::last_code(const std::string& email) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_codes.find(email);
  if (it == m_codes.end()) return std::nullopt;
  return it->second;
}

// Only marks the attempt; the account and session are made when the client next polls the claim
// route. Completing it again before that replaces the e-mail. False means that the id is unknown
// or already claimed.
bool Server::complete_google_attempt(const std::string& attempt_id, const std::string& email) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_attempts.find(attempt_id);
  if (it == m_attempts.end()) return false;
  it->second.completed_email = email;
  return true;
}

// Runs in the constructor, before any request can arrive. handle() calls these handlers after
// releasing m_mutex, so each one takes the lock itself around shared state.
void Server::add_account_routes() {
  route("POST", "/api/auth/email/send-code", [this](const ReceivedRequest& request) {
    auto body = json::parse(request.body);
    if (!body.ok()) return error_reply(400, "请求格式无效");
    std::string email = member(*body, "email");
    if (email.find('@') == std::string::npos) return error_reply(400, "邮箱地址无效");
    std::string code;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // The remainder runs from 0 to 899999, so the code runs from 100000 to 999999: six digits
      // with no leading zero to lose.
      code = std::to_string(100000 + next_random() % 900000);
      // A second request for the same e-mail overwrites the first code, so just the latest one is
      // accepted.
      m_codes[email] = code;
    }
    log("verification code for " + email + ": " + code);
    return json_reply(200, json::Object{{"expiresIn", uint64_t{600}}, {"retryAfter", uint64_t{60}}});
  });

  route("POST", "/api/auth/register", [this](const ReceivedRequest& request) {
    auto body = json::parse(request.body);
    if (!body.ok()) return error_reply(400, "请求格式无效");
    std::string email = member(*body, "email");
    std::string password = member(*body, "password");
    std::string name = member(*body, "displayName");
    std::string code = member(*body, "verificationCode");
    // The hash is slow by design, so it is made before the lock.
    std::string password_hash = hash_password(password);
    std::lock_guard<std::mutex> lock(m_mutex);
    // This test and the creation below share one lock, so two registrations for the same e-mail
    // cannot both succeed.
    if (m_users.count(email) != 0) return error_reply(409, "该邮箱已注册");
    auto sent = m_codes.find(email);
    if (sent == m_codes.end() || sent->second != code) return error_reply(400, "验证码错误或已过期");
    if (password.size() < 8) return error_reply(400, "密码至少需要 8 个字符");
    if (name.empty()) return error_reply(400, "请输入显示名称");
    // Spent only once every check has passed, so a user turned back for a short password or an
    // empty name can retry with the same code.
    m_codes.erase(sent);
    // Name and hash are set before open_session, whose save then writes the finished account
    // together with its session.
    User& user = user_for(email);
    user.display_name = name;
    user.password_hash = std::move(password_hash);
    return json_reply(200, json::Object{{"sessionToken", open_session(email)}});
  });

  route("POST", "/api/auth/login", [this](const ReceivedRequest& request) {
    auto body = json::parse(request.body);
    if (!body.ok()) return error_reply(400, "请求格式无效");
    std::string email = member(*body, "email");
    std::string password = member(*body, "password");
    // Stays empty for an unknown e-mail. password_matches refuses an empty hash, so that case gets
    // the same 401 as a wrong password.
    std::string password_hash;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (auto it = m_users.find(email); it != m_users.end()) password_hash = it->second.password_hash;
    }
    // Checked outside the lock, as it is slow; accounts are never removed.
    if (!password_matches(password, password_hash)) return error_reply(401, "邮箱或密码错误");
    std::lock_guard<std::mutex> lock(m_mutex);
    return json_reply(200, json::Object{{"sessionToken", open_session(email)}});
  });

  // Answers ok even when there is no session to end, so signing out twice does no harm. The file
  // is rewritten only if a session was really erased.
  route("POST", "/api/auth/logout", [this](const ReceivedRequest& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto header = request.header("authorization");
    if (header && header->rfind("Bearer ", 0) == 0 && m_sessions.erase(token_digest(header->substr(7))) != 0) {
      save_accounts();
    }
    return json_reply(200, json::Object{{"ok", true}});
  });

  route("GET", "/api/auth/me", [this](const ReceivedRequest& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto email = bearer_user(request);
    if (!email) return error_reply(401, "登录已过期，请重新登录");
    // at() finds the account because sessions are opened only for existing accounts, loaded
    // sessions are checked against the loaded accounts, and accounts are not removed.
    const User& user = m_users.at(*email);
    return json_reply(200, json::Object{{"user", json::Object{{"id", user.id},
                                                              {"email", user.email},
                                                              {"displayName", user.display_name},
                                                              {"createdAt", user.created_at}}}});
  });

  route("GET", "/api/ai/usage", [this](const ReceivedRequest& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto email = bearer_user(request);
    if (!email) return error_reply(401, "登录已过期，请重新登录");
    const User& user = m_users.at(*email);
    // Capped so that the unsigned subtraction below cannot wrap around: a count of 205 would be
    // reported as 200 used and 0 remaining.
    uint64_t used = std::min(user.used_on(days_since_epoch()), kDailyQuota);
    // Start of the next UTC day. At second 100000 the day number is 1, so this gives 172800.
    uint64_t tomorrow = (now_seconds() / 86400 + 1) * 86400;
    return json_reply(200, json::Object{{"usage", json::Object{{"quota", kDailyQuota},
                                                               {"usedToday", used},
                                                               {"remaining", kDailyQuota - used},
                                                               {"reset", iso_time(tomorrow)}}}});
  });

  route("POST", "/api/auth/google/desktop/start", [this](const ReceivedRequest&) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The id is visible in the authorization URL as "state", while the poll secret goes out only
    // in this reply. The claim route asks for both.
    std::string id = new_token();
    GoogleAttempt attempt{new_token(), now_seconds() + 600, std::nullopt};
    m_attempts[id] = attempt;
    std::string url = "https://accounts.google.com/o/oauth2/v2/auth?client_id=larkpen-standin&state=" + id;
    return json_reply(200, json::Object{{"attemptId", id},
                                        {"pollSecret", attempt.poll_secret},
                                        {"authorizationUrl", url},
                                        {"expiresIn", uint64_t{600}},
                                        {"expiresAt", attempt.expires_at},
                                        {"pollIntervalMs", uint64_t{1000}}});
  });

  route("POST", "/api/auth/google/desktop/claim", [this](const ReceivedRequest& request) {
    auto body = json::parse(request.body);
    if (!body.ok()) return error_reply(400, "请求格式无效");
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_attempts.find(member(*body, "attemptId"));
    // An unknown id and a wrong secret get the same answer. So does a second claim, since a
    // successful one erases the attempt.
    if (it == m_attempts.end() || it->second.poll_secret != member(*body, "pollSecret")) {
      return json_reply(400, json::Object{{"code", "invalid"}});
    }
    // Looked at before the expiry time, so a completed attempt can still be claimed by a late
    // poll.
    if (it->second.completed_email) {
      // Copied out first, because erase destroys the attempt that holds it.
      std::string email = *it->second.completed_email;
      m_attempts.erase(it);
      // Creates the account on a first Google sign-in; open_session relies on it being there.
      user_for(email);
      return json_reply(200, json::Object{{"sessionToken", open_session(email)}});
    }
    if (now_seconds() >= it->second.expires_at) return json_reply(400, json::Object{{"code", "expired"}});
    // 202 tells the client to go on polling; the attempt is left as it is.
    return json_reply(202, json::Object{{"status", "pending"}});
  });

  route("POST", "/api/stt/transcribe", [this](const ReceivedRequest& request) {
    {
      // The lock covers the session check alone, since the rest reads only this request.
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!bearer_user(request)) return error_reply(401, "登录已过期，请重新登录");
    }
    // Parts are filled only for multipart requests, so a recording sent as a plain body counts as
    // 0 bytes and is refused, as is an empty file. If several parts are named "file", the last one
    // counts.
    size_t bytes = 0;
    for (const auto& part : request.parts) {
      if (part.name == "file") bytes = part.content.size();
    }
    if (bytes == 0) return error_reply(400, "缺少录音文件");
    return json_reply(200, json::Object{{"text", "（本地转写）收到 " + std::to_string(bytes) + " 字节录音"}});
  });
}

}  // namespace larkpen::standin
