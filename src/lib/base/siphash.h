// SipHash with c compression and d finalisation rounds (SipHash-1-3 for the
// state maps and recovery file names, SipHash-2-4 where a reference needs it).
#pragma once

#include <cstdint>
#include <string_view>

namespace larkpen {

class SipHasher {
 public:
  SipHasher(uint64_t k0, uint64_t k1, int c_rounds = 1, int d_rounds = 3);
  void write(std::string_view bytes);
  void write_u8(uint8_t byte);
  uint64_t finish() const;

 private:
  void compress(uint64_t m);
  uint64_t m_v[4];
  uint64_t m_tail = 0;
  size_t m_tail_length = 0;
  uint64_t m_length = 0;
  int m_c_rounds;
  int m_d_rounds;
};

uint64_t siphash13(uint64_t k0, uint64_t k1, std::string_view bytes);

// A string hasher keyed from the system's random source when created, so the
// maps of the shared states cannot be flooded with colliding ids.
class KeyedStringHash {
 public:
  KeyedStringHash();
  size_t operator()(std::string_view s) const { return static_cast<size_t>(siphash13(m_k0, m_k1, s)); }
  using is_transparent = void;

 private:
  uint64_t m_k0;
  uint64_t m_k1;
};

}  // namespace larkpen
