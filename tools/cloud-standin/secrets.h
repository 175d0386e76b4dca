// Salted password hashes and token digests, so that neither a password nor a
// session token lies in the clear in the stand-in's memory or accounts file.
#pragma once

#include <string>

namespace larkpen::standin {

// "pbkdf2-sha256$ITERATIONS$SALT$HASH", salt and hash in hex.
std::string hash_password(const std::string& password);
// False for an empty or malformed stored hash.
bool password_matches(const std::string& password, const std::string& stored);

// The SHA-256 of the token in hex: the key sessions are kept under.
std::string token_digest(const std::string& token);

}  // namespace larkpen::standin
