#include "commands/staged_bodies.h"

#include <sys/random.h>

#include <cerrno>

namespace larkpen {

Result<std::string> random_id() {
  uint8_t bits[16];
  size_t filled = 0;
  while (filled < sizeof bits) {
    ssize_t got = getrandom(bits + filled, sizeof bits - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return make_error("no random bytes for an id (os error " + std::to_string(errno) + ")");
    }
    filled += size_t(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  for (uint8_t bit : bits) {
    id += kDigits[bit >> 4];
    id += kDigits[bit & 15];
  }
  return id;
}

StagedBodies::StagedBodies(std::string app_origin, size_t max_size, Clock::duration lifetime, Now now)
    : m_origin(std::move(app_origin)), m_max_size(max_size), m_lifetime(lifetime), m_now(std::move(now)) {}

Result<std::string> StagedBodies::keep(std::string_view origin, std::vector<uint8_t> bytes) {
  if (!admits(origin)) return make_error("byte body refused: it does not come from the app page");
  if (bytes.size() > m_max_size) {
    return make_error("byte body refused: larger than " + std::to_string(m_max_size) + " bytes");
  }
  expire();
  auto id = TRY(random_id());
  m_bodies.emplace(id, Kept{std::move(bytes), m_now() + m_lifetime});
  return std::string(kBytesPrefix) + id;
}

void StagedBodies::attach(PageCall& call) {
  expire();
  const auto* arguments = std::get_if<json::Value>(&call.arguments);
  if (arguments == nullptr || !arguments->is_object()) return;
  for (const auto& [key, value] : arguments->as_object()) {
    if (!value.is_string() || !value.as_string().starts_with(kBytesPrefix)) continue;
    auto found = m_bodies.find(value.as_string().substr(kBytesPrefix.size()));
    if (found == m_bodies.end()) continue;
    call.bodies[found->first] = std::move(found->second.bytes);
    m_bodies.erase(found);
  }
}

void StagedBodies::expire() {
  auto now = m_now();
  std::erase_if(m_bodies, [now](const auto& entry) { return entry.second.deadline <= now; });
}

}  // namespace larkpen
