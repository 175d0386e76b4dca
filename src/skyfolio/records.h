// The JSON records of the cloud account client: request bodies sent to
// Larkpen Cloud, its replies, and the results answered to the page. Every
// member is required on reading and always written, in declaration order.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "json/record.h"

namespace larkpen::skyfolio {

// The name members are spelled as in the JSON, here and in the other records. createdAt stays text
// and is not parsed into a time.
struct SkyfolioUser {
  std::string id;
  std::string email;
  std::string displayName;
  std::string createdAt;
};

// remaining is a value of its own, carried as received; it is not worked out from quota and
// usedToday.
struct AiUsage {
  uint64_t quota = 0;
  uint64_t usedToday = 0;
  uint64_t remaining = 0;
  std::string reset;
};

// Nested in JSON as {"user":{...},"usage":{...}}. Sign-in and restore return it directly, while a
// completed Google poll places it under "account".
struct AccountSnapshot {
  SkyfolioUser user;
  AiUsage usage;
};

// Request bodies.
struct VerificationCodeRequest {
  std::string email;
  std::string language;
};

// Has the same four members as RegisterInput but is a separate type: this one goes to the service,
// the other comes from the page. A change to one does not carry over to the other.
struct RegisterRequest {
  std::string displayName;
  std::string email;
  std::string password;
  std::string verificationCode;
};

struct LoginRequest {
  std::string email;
  std::string password;
};

// The poll tests both values with is_hex_identifier before it builds this body.
struct GoogleClaimRequest {
  std::string attemptId;
  std::string pollSecret;
};

// Replies.
struct AuthResponse {
  // Reading the record only proves that the text is present. Its form, 64 lower-case hex
  // characters, is tested by google_claim_outcome and again by store_session.
  std::string sessionToken;
};

struct UserEnvelope {
  SkyfolioUser user;
};

// The service wraps the numbers in a "usage" object; refresh_skyfolio_usage unwraps them and
// returns the inner record.
struct UsageEnvelope {
  AiUsage usage;
};

struct VerificationResult {
  uint64_t expiresIn = 0;
  uint64_t retryAfter = 0;
};

// check_google_start_reply must accept the reply before its values are used.
struct GoogleStartResponse {
  std::string attemptId;
  std::string pollSecret;
  std::string authorizationUrl;
  // A length in seconds, accepted from 1 to 600.
  uint64_t expiresIn = 0;
  // A point in time in seconds since 1970, compared with the local clock.
  uint64_t expiresAt = 0;
  // Milliseconds, unlike the two members above; accepted from 250 to 10000.
  uint64_t pollIntervalMs = 0;
};

struct TranscriptionResponse {
  std::string text;
};

// Command arguments.
struct LoginInput {
  std::string email;
  std::string password;
};

struct RegisterInput {
  std::string displayName;
  std::string email;
  std::string password;
  std::string verificationCode;
};

// Command results.
struct GoogleLoginStart {
  // The page hands this id back to poll or cancel the attempt, and the secret only to poll. The
  // authorization address is left out because start has already opened it.
  std::string attemptId;
  std::string pollSecret;
  uint64_t expiresIn = 0;
  uint64_t expiresAt = 0;
  uint64_t pollIntervalMs = 0;
};

// The three forms of a poll's answer, told apart by "status", written first.
struct GoogleLoginPoll {
  // The first alternative of the variant, so a default-constructed poll answer is pending.
  struct Pending {};
  struct Complete {
    AccountSnapshot account;
  };
  // code is one of the service's five failure codes, or "cancelled" when the attempt could not be
  // claimed locally.
  struct Failed {
    std::string code;
  };
  std::variant<Pending, Complete, Failed> form;

  // Written by hand because the members depend on the form, whereas a RecordInfo row lists one
  // fixed set. The poll command returns the text as raw JSON.
  std::string to_json() const;
};

}  // namespace larkpen::skyfolio

namespace larkpen::json {

// Each use specialises RecordInfo for one struct; the alias T lets a row write &T::email whatever
// the struct is. The tuple's order is the order of the JSON members, and a member missing from its
// row is neither read nor written, so a new struct member needs an entry here too. For example,
// LARKPEN_RECORD(UserEnvelope, ...) maps "user" to UserEnvelope::user.
#define LARKPEN_RECORD(Type, ...)                                      \
  template <>                                                          \
  struct RecordInfo<skyfolio::Type> {                                  \
    using T = skyfolio::Type;                                          \
    static constexpr std::string_view name = #Type;                    \
    static constexpr auto members = std::make_tuple(__VA_ARGS__);      \
  }

LARKPEN_RECORD(SkyfolioUser, member("id", &T::id), member("email", &T::email),
               member("displayName", &T::displayName), member("createdAt", &T::createdAt));
LARKPEN_RECORD(AiUsage, member("quota", &T::quota), member("usedToday", &T::usedToday),
               member("remaining", &T::remaining), member("reset", &T::reset));
LARKPEN_RECORD(AccountSnapshot, member("user", &T::user), member("usage", &T::usage));
LARKPEN_RECORD(VerificationCodeRequest, member("email", &T::email), member("language", &T::language));
LARKPEN_RECORD(RegisterRequest, member("displayName", &T::displayName), member("email", &T::email),
               member("password", &T::password), member("verificationCode", &T::verificationCode));
LARKPEN_RECORD(LoginRequest, member("email", &T::email), member("password", &T::password));
LARKPEN_RECORD(GoogleClaimRequest, member("attemptId", &T::attemptId), member("pollSecret", &T::pollSecret));
LARKPEN_RECORD(AuthResponse, member("sessionToken", &T::sessionToken));
LARKPEN_RECORD(UserEnvelope, member("user", &T::user));
LARKPEN_RECORD(UsageEnvelope, member("usage", &T::usage));
LARKPEN_RECORD(VerificationResult, member("expiresIn", &T::expiresIn), member("retryAfter", &T::retryAfter));
LARKPEN_RECORD(GoogleStartResponse, member("attemptId", &T::attemptId), member("pollSecret", &T::pollSecret),
               member("authorizationUrl", &T::authorizationUrl), member("expiresIn", &T::expiresIn),
               member("expiresAt", &T::expiresAt), member("pollIntervalMs", &T::pollIntervalMs));
LARKPEN_RECORD(TranscriptionResponse, member("text", &T::text));
LARKPEN_RECORD(LoginInput, member("email", &T::email), member("password", &T::password));
LARKPEN_RECORD(RegisterInput, member("displayName", &T::displayName), member("email", &T::email),
               member("password", &T::password), member("verificationCode", &T::verificationCode));
LARKPEN_RECORD(GoogleLoginStart, member("attemptId", &T::attemptId), member("pollSecret", &T::pollSecret),
               member("expiresIn", &T::expiresIn), member("expiresAt", &T::expiresAt),
               member("pollIntervalMs", &T::pollIntervalMs));

#undef LARKPEN_RECORD

}  // namespace larkpen::json
