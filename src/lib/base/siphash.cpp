/*
 * Hashes a byte stream with a 128-bit key: bytes gather in an eight-byte tail, full tails are
 * compressed into the state, and finish mixes in the rest.
 */
#include "base/siphash.h"

#include <random>

namespace larkpen {

namespace {

// b must stay within 1 to 63, since shifting by 64 is undefined.
uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void sip_round(uint64_t* v) {
  v[0] += v[1]; v[1] = rotl(v[1], 13); v[1] ^= v[0]; v[0] = rotl(v[0], 32);
  v[2] += v[3]; v[3] = rotl(v[3], 16); v[3] ^= v[2];
  v[0] += v[3]; v[3] = rotl(v[3], 21); v[3] ^= v[0];
  v[2] += v[1]; v[1] = rotl(v[1], 17); v[1] ^= v[2]; v[2] = rotl(v[2], 32);
}

}  // namespace

SipHasher::SipHasher(uint64_t k0, uint64_t k1, int c_rounds, int d_rounds)
    : m_v{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL},
      m_c_rounds(c_rounds),
      m_d_rounds(d_rounds) {}

void SipHasher::compress(uint64_t m) {
  m_v[3] ^= m;
  for (int i = 0; i < m_c_rounds; ++i) sip_round(m_v);
  m_v[0] ^= m;
}

void SipHasher::write_u8(uint8_t byte) {
  // The first byte goes lowest, whatever the machine's byte order: 01 then 02 gives 0x0201.
  m_tail |= static_cast<uint64_t>(byte) << (8 * m_tail_length);
  ++m_length;
  if (++m_tail_length == 8) {
    compress(m_tail);
    m_tail = 0;
    m_tail_length = 0;
  }
}

void SipHasher::write(std::string_view bytes) {
  for (char c : bytes) write_u8(static_cast<uint8_t>(c));
}

uint64_t SipHasher::finish() const {
  // Works on a copy, so more bytes can be written after a finish.
  uint64_t v[4] = {m_v[0], m_v[1], m_v[2], m_v[3]};
  // The tail holds at most seven bytes here, leaving the top one for the length modulo 256: after
  // 10 bytes it is 0x0A.
  uint64_t b = ((m_length & 0xff) << 56) | m_tail;
  v[3] ^= b;
  for (int i = 0; i < m_c_rounds; ++i) sip_round(v);
  v[0] ^= b;
  v[2] ^= 0xff;
  for (int i = 0; i < m_d_rounds; ++i) sip_round(v);
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}

uint64_t siphash13(uint64_t k0, uint64_t k1, std::string_view bytes) {
  SipHasher hasher(k0, k1);
  hasher.write(bytes);
  return hasher.finish();
}

// Each new hasher draws its own keys, so hashes from separately built maps do not match.
KeyedStringHash::KeyedStringHash() {
  std::random_device random;
  m_k0 = (static_cast<uint64_t>(random()) << 32) | random();
  m_k1 = (static_cast<uint64_t>(random()) << 32) | random();
}

}  // namespace larkpen
