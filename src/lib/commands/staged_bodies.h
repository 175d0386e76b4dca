// Byte data that the page sends ahead of a call as the raw body of a request
// to its own origin, so that a dropped file or a recording never travels as
// a JSON array of numbers. Each body is kept under a random single-use id;
// the call names it in place of the array with "__BYTES__:" and the id, takes
// it along when it arrives, and the bytes argument moves it out. A body that
// no call takes is dropped after a short time. What is held at once, kept
// bodies and those still on their way in, is bounded in number and bytes, so
// a page that stages without calling cannot fill the memory.
//
// Not thread-safe: the shell keeps and attaches bodies on its main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "commands/call.h"

namespace larkpen {

inline constexpr std::string_view kBytesPrefix = "__BYTES__:";

// 128 random bits as 32 hexadecimal digits, for ids that nobody can guess.
Result<std::string> random_id();

class StagedBodies {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  struct Limits {
    size_t body_bytes;   // one body
    size_t count;        // bodies held at once
    size_t total_bytes;  // their bytes together
  };

  // Room held for a body on its way in, from before its first byte is read
  // until it is kept or given up; given back when it goes.
  class Reservation {
   public:
    Reservation() = default;
    Reservation(Reservation&& other) noexcept { *this = std::move(other); }
    Reservation& operator=(Reservation&& other) noexcept;
    ~Reservation() { release(); }
    void release();

   private:
    friend class StagedBodies;
    Reservation(StagedBodies* owner, size_t bytes) : m_owner(owner), m_bytes(bytes) {}
    StagedBodies* m_owner = nullptr;
    size_t m_bytes = 0;
  };

  // Bodies come from app_origin only, within the limits, and wait at most
  // lifetime for their call.
  StagedBodies(std::string app_origin, Limits limits, Clock::duration lifetime, Now now = &Clock::now);

  // A request from any other origin is refused before its body is read.
  bool admits(std::string_view origin) const { return origin == m_origin; }
  size_t max_size() const { return m_limits.body_bytes; }
  Clock::duration lifetime() const { return m_lifetime; }

  // Whether one more body of that many bytes fits beside what is held.
  bool has_room(size_t bytes);

  // Holds room for a body of at most that many bytes; refused when none is left.
  Result<Reservation> reserve(size_t bytes);

  // Keeps one body; answers the text that names it in a call. Give back a
  // reservation made for it first, or it counts twice.
  Result<std::string> keep(std::string_view origin, std::vector<uint8_t> bytes);

  // Moves each kept body that a member of the call's arguments names into
  // the call. A name that is unknown, expired or already taken brings
  // nothing, so its argument fails.
  void attach(PageCall& call);

  // Drops the bodies whose time is up.
  void expire();

  size_t count() const { return m_bodies.size(); }

 private:
  struct Kept {
    std::vector<uint8_t> bytes;
    Clock::time_point deadline;
  };

  Error full_error() const;

  std::string m_origin;
  Limits m_limits;
  Clock::duration m_lifetime;
  Now m_now;
  std::unordered_map<std::string, Kept> m_bodies;
  size_t m_kept_bytes = 0;
  size_t m_reserved_count = 0;
  size_t m_reserved_bytes = 0;
};

}  // namespace larkpen
