/*
 * Turns passwords and session tokens into text that can be stored in their place. Passwords go
 * through PBKDF2 with a fresh random salt, and the result carries its own iteration count and
 * salt, so a later check can repeat the same computation and compare. Tokens get a plain SHA-256,
 * because a session is looked up by its digest and the same token must give the same key each
 * time. Failures inside OpenSSL are thrown as std::runtime_error, while a malformed stored hash
 * simply does not match.
 */
#include "secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace larkpen::standin {

namespace {

// Written into each new hash. Changing it leaves older hashes valid, since they are checked with
// the count they carry.
constexpr int kIterations = 100000;
constexpr size_t kSaltSize = 16;
// Not stored in the hash text, so changing it makes existing hashes fail the length check in
// password_matches.
constexpr size_t kHashSize = 32;

// Two digits per byte, high half first, so the byte 10 becomes "0a" and the text is exactly twice
// as long as the input.
std::string hex(const unsigned char* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

std::vector<unsigned char> pbkdf2(const std::string& password, const std::string& salt, int iterations) {
  std::vector<unsigned char> hash(kHashSize);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
                        EVP_sha256(), static_cast<int>(hash.size()), hash.data()) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return hash;
}

}  // namespace

std::string hash_password(const std::string& password) {
  unsigned char salt[kSaltSize];
  if (RAND_bytes(salt, sizeof salt) != 1) throw std::runtime_error("no random bytes for a salt");
  // The hex text, not the raw bytes, is what enters PBKDF2. password_matches passes the same text,
  // so both sides must keep to it.
  std::string salt_hex = hex(salt, sizeof salt);
  auto hash = pbkdf2(password, salt_hex, kIterations);
  return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + salt_hex + "$" + hex(hash.data(), hash.size());
}

bool password_matches(const std::string& password, const std::string& stored) {
  // The salt is hashed as its hex text, so the stored fields need no decoding.
  const std::string prefix = "pbkdf2-sha256$";
  if (stored.rfind(prefix, 0) != 0) return false;
  size_t salt_at = stored.find('$', prefix.size());
  // Guarded because npos + 1 wraps to 0, which would restart the search at the beginning of the
  // text.
  size_t hash_at = salt_at == std::string::npos ? std::string::npos : stored.find('$', salt_at + 1);
  if (hash_at == std::string::npos) return false;
  std::string count = stored.substr(prefix.size(), salt_at - prefix.size());
  // At most seven digits, so the largest count is 9999999: it fits an int, and stoi cannot throw
  // on it.
  if (count.empty() || count.size() > 7 || count.find_first_not_of("0123456789") != std::string::npos) return false;
  int iterations = std::stoi(count);
  if (iterations < 1) return false;
  auto hash = pbkdf2(password, stored.substr(salt_at + 1, hash_at - salt_at - 1), iterations);
  std::string expected = hex(hash.data(), hash.size());
  std::string found = stored.substr(hash_at + 1);
  // Lengths are compared first because CRYPTO_memcmp reads the same number of bytes from both
  // sides. Its running time does not depend on where they differ.
  return found.size() == expected.size() && CRYPTO_memcmp(found.data(), expected.data(), found.size()) == 0;
}

// Unsalted on purpose of lookup: the digest is the key in m_sessions, so equal tokens must give
// equal text, 64 hex digits long.
std::string token_digest(const std::string& token) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(token.data(), token.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return hex(digest, size);
}

}  // namespace larkpen::standin
