// Byte data that the page sends ahead of a call as the raw body of a request
// to its own origin, so that a dropped file or a recording never travels as
// a JSON array of numbers. Each body is kept under a random single-use id;
// the call names it in place of the array with "__BYTES__:" and the id, takes
// it along when it arrives, and the bytes argument moves it out. A body that
// no call takes is dropped after a short time.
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

  // Bodies come from app_origin only, hold at most max_size bytes and wait
  // at most lifetime for their call.
  StagedBodies(std::string app_origin, size_t max_size, Clock::duration lifetime, Now now = &Clock::now);

  // A request from any other origin is refused before its body is read.
  bool admits(std::string_view origin) const { return origin == m_origin; }
  size_t max_size() const { return m_max_size; }
  Clock::duration lifetime() const { return m_lifetime; }

  // Keeps one body; answers the text that names it in a call.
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

  std::string m_origin;
  size_t m_max_size;
  Clock::duration m_lifetime;
  Now m_now;
  std::unordered_map<std::string, Kept> m_bodies;
};

}  // namespace larkpen
