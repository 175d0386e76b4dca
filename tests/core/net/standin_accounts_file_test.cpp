// The stand-in's accounts file: what scripts/run gives it so that a user
// registered yesterday signs in today.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "json/reader.h"
#include "json/writer.h"
#include "net/http_client.h"
#include "standin.h"
#include "support/test_app.h"

namespace larkpen::net {
namespace {

using namespace std::chrono_literals;

// The defaults are also what send returns when no answer came: a status of 0 then fails the
// caller's comparison with 200 or 401.
struct Reply {
  int status = 0;
  json::Value body;
};

// One stand-in run on the accounts file, and requests to it.
class StandinRun {
 public:
  // The file is set before the server starts, so saved accounts are in place for the first
  // request. These are EXPECTs because a fatal ASSERT cannot be used in a constructor.
  explicit StandinRun(const std::filesystem::path& file) {
    auto kept = m_server.keep_accounts_in(file);
    EXPECT_TRUE(kept.ok()) << kept.error().message;
    EXPECT_GT(m_server.start(), 0);
  }

  // An empty body or token means that none is sent. A reply that is not JSON is kept as a JSON
  // string, so its text is not lost.
  Reply send(const std::string& method, const std::string& path, const std::string& body = "",
             const std::string& token = "") {
    Request request;
    request.method = method;
    request.url = m_server.api_base() + path;
    if (!body.empty()) request.json_body(body);
    if (!token.empty()) request.bearer(token);
    auto response = m_client.send(request);
    EXPECT_TRUE(response.ok());
    if (!response.ok()) return {};
    auto text = response->read_body().value();
    auto value = json::parse(text);
    return {response->status(), value.ok() ? std::move(value).value() : json::Value(text)};
  }

  // Follows the sign-up in its order: the code must be requested first, because last_code is read
  // from the server while the register body is built. Returns the session token.
  std::string registered(const std::string& email, const std::string& password) {
    // The address is pasted in without escaping, so it must hold no quote or backslash.
    send("POST", "/auth/email/send-code", R"({"email":")" + email + "\"}");
    auto reply = send("POST", "/auth/register",
                      json::write(json::Object{{"email", email},
                                               {"password", password},
                                               {"displayName", "Ann"},
                                               {"verificationCode", m_server.last_code(email).value_or("")}}));
    EXPECT_EQ(reply.status, 200);
    return token_of(reply);
  }

  Reply login(const std::string& email, const std::string& password) {
    return send("POST", "/auth/login", json::write(json::Object{{"email", email}, {"password", password}}));
  }

  // A reply without a string sessionToken, such as a refused login, gives an empty text.
  static std::string token_of(const Reply& reply) {
    const json::Value* token = reply.body.find("sessionToken");
    return token != nullptr && token->is_string() ? token->as_string() : "";
  }

  // A reply without a count gives the largest uint64_t, which cannot pass for the 0 or 1 that the
  // tests expect.
  uint64_t used_today(const std::string& token) {
    auto reply = send("GET", "/ai/usage", "", token);
    const json::Value* usage = reply.body.find("usage");
    const json::Value* used = usage != nullptr ? usage->find("usedToday") : nullptr;
    return used != nullptr && used->is_number() ? used->as_number().positive : uint64_t(-1);
  }

 private:
  standin::Server m_server;
  // Generous: the sanitizer build on a loaded machine answers slowly, and a
  // missed answer here says nothing about the accounts file.
  HttpClient m_client = HttpClient::create({30s}).value();
};

// A file that cannot be opened reads as empty, so a check that some text is absent means something
// only once the file is known to exist.
std::string file_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(StandinAccountsFileTest, KeepsAccountsSessionsAndUsageAcrossARestart) {
  testing::TempDir folder;
  // The standin folder does not exist yet; the run has to create it along with the file.
  auto file = folder.path() / "standin" / "accounts.json";
  std::string token;
  {
    // The block ends this run, so its server is gone before the next one opens the same file.
    StandinRun first(file);
    token = first.registered("ann@example.com", "a long passphrase");
    EXPECT_EQ(first.send("POST", "/ai/responses", R"({"input":"hi"})", token).status, 200);
  }
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // The mask drops the file type bits; what remains is read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Neither the password nor the session token is written in the clear.
  std::string saved = file_text(file);
  EXPECT_EQ(saved.find("a long passphrase"), std::string::npos);
  EXPECT_EQ(saved.find(token), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));

  {
    StandinRun second(file);
    auto me = second.send("GET", "/auth/me", "", token);
    EXPECT_EQ(me.status, 200);
    EXPECT_EQ(json::write(*me.body.find("user")->find("email")), "\"ann@example.com\"");
    // The one /ai/responses call of the first run is counted; signing up and asking for /auth/me
    // are not.
    EXPECT_EQ(second.used_today(token), 1u);
    EXPECT_EQ(second.login("ann@example.com", "a wrong passphrase").status, 401);
    auto again = second.login("ann@example.com", "a long passphrase");
    EXPECT_EQ(again.status, 200);
    // Logging in again opens a second session beside the first, so the logout below ends only the
    // one that token stands for.
    EXPECT_NE(StandinRun::token_of(again), token);
    EXPECT_EQ(second.send("POST", "/auth/logout", "", token).status, 200);
  }
  StandinRun third(file);
  // The logout was saved as well: the old token stays refused after another restart, while the
  // account itself still signs in.
  EXPECT_EQ(third.send("GET", "/auth/me", "", token).status, 401);
  EXPECT_EQ(third.login("ann@example.com", "a long passphrase").status, 200);
}

TEST(StandinAccountsFileTest, UsageCountedOnAnEarlierDayIsNotCountedToday) {
  testing::TempDir folder;
  auto file = folder.path() / "accounts.json";
  std::string token;
  {
    StandinRun first(file);
    token = first.registered("bo@example.com", "another passphrase");
    EXPECT_EQ(first.send("POST", "/ai/responses", R"({"input":"hi"})", token).status, 200);
  }
  // The same file as it would read a day later.
  std::string saved = file_text(file);
  // The day is moved back in the file, not on the clock: the stored day N becomes N - 1, and the
  // usage count beside it stays at 1.
  std::string today = "\"usageDay\":" + std::to_string(standin::days_since_epoch());
  // Must stop the test when the text is missing, because replace would throw on npos.
  ASSERT_NE(saved.find(today), std::string::npos) << saved;
  saved.replace(saved.find(today), today.size(), "\"usageDay\":" + std::to_string(standin::days_since_epoch() - 1));
  // The stream is a temporary, so the file is written and closed by the end of this statement,
  // before the next run reads it.
  std::ofstream(file, std::ios::binary) << saved;

  StandinRun next_day(file);
  // The saved count of 1 belongs to the day before and reads as 0; the next call then starts again
  // at 1 where a carried-over count would give 2.
  EXPECT_EQ(next_day.used_today(token), 0u);
  EXPECT_EQ(next_day.send("POST", "/ai/responses", R"({"input":"hi"})", token).status, 200);
  EXPECT_EQ(next_day.used_today(token), 1u);
}

TEST(StandinAccountsFileTest, AFileItCannotReadIsRefusedWithItsNameAndLeftAsItWas) {
  const std::string user =
      R"({"id":"user-1","email":"a@b.c","displayName":"A","passwordHash":"","createdAt":"2026-01-01T00:00:00Z","usedToday":0,"usageDay":0})";
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  // Each text has one defect, so its message can be tied to it; the second, for example, lacks
  // only the sessions member.
  const Case cases[] = {
      {"not JSON", "{\"version\":1,", "is damaged: "},
      {"a member missing", R"({"version":1,"users":[]})", "is damaged: "},
      {"another version", R"({"version":2,"users":[],"sessions":[]})", "has the unknown version 2"},
      {"a session of no account",
       R"({"version":1,"users":[)" + user + R"(],"sessions":[{"tokenDigest":"00","email":"x@y.z"}]})",
       "is damaged: a session of an unknown account"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir folder;
    auto file = folder.path() / "accounts.json";
    std::ofstream(file, std::ios::binary) << c.text;
    standin::Server server;
    auto kept = server.keep_accounts_in(file);
    ASSERT_FALSE(kept.ok());
    // Compares just the start, since details of the damage may follow the fixed words.
    EXPECT_EQ(kept.error().message.rfind("the accounts file " + file.string() + " " + c.message, 0), 0u)
        << kept.error().message;
    EXPECT_NE(kept.error().message.find("; delete it to start with no accounts"), std::string::npos);
    // The refusal leaves deletion to the user, so the bytes on disk must be the same as before.
    EXPECT_EQ(file_text(file), c.text);
  }

  // A folder where the file should be cannot be read (even by root, unlike a file without permissions).
  testing::TempDir folder;
  auto file = folder.path() / "accounts.json";
  std::filesystem::create_directory(file);
  standin::Server server;
  auto kept = server.keep_accounts_in(file);
  ASSERT_FALSE(kept.ok());
  // Compared in full, because here the reason comes from the system and is known: error 21,
  // EISDIR.
  EXPECT_EQ(kept.error().message, "the accounts file " + file.string() +
                                      " cannot be read: Is a directory (os error 21); delete it to start with no "
                                      "accounts");
}

}  // namespace
}  // namespace larkpen::net
