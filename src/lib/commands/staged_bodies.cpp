/*
 * Keeps byte bodies in memory between the request that brings them and the call that names them.
 * Room is counted ahead by reserve, keep files the body under a fresh id with a deadline, and
 * attach moves it into the call and drops the entry. The byte and reservation totals must change
 * in step with the map and the live reservations, because has_room relies on them.
 */
#include "commands/staged_bodies.h"

#include <sys/random.h>

#include <cerrno>
#include <utility>

namespace larkpen {

Result<std::string> random_id() {
  uint8_t bits[16];
  size_t filled = 0;
  while (filled < sizeof bits) {
    // getrandom may deliver fewer bytes than asked or be interrupted, so the loop continues behind
    // what is already filled.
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

StagedBodies::StagedBodies(std::string app_origin, Limits limits, Clock::duration lifetime, Now now)
    : m_origin(std::move(app_origin)), m_limits(limits), m_lifetime(lifetime), m_now(std::move(now)) {}

StagedBodies::Reservation& StagedBodies::Reservation::operator=(Reservation&& other) noexcept {
  if (this != &other) {
    // The room already held goes back first; emptying other then keeps its destructor from giving
    // the same room back twice.
    release();
    m_owner = std::exchange(other.m_owner, nullptr);
    m_bytes = std::exchange(other.m_bytes, 0);
  }
  return *this;
}

void StagedBodies::Reservation::release() {
  if (m_owner == nullptr) return;
  m_owner->m_reserved_count -= 1;
  m_owner->m_reserved_bytes -= m_bytes;
  m_owner = nullptr;
  m_bytes = 0;
}

bool StagedBodies::has_room(size_t bytes) {
  // Expired bodies leave before the count, so they cannot crowd out a new one.
  expire();
  return m_bodies.size() + m_reserved_count < m_limits.count &&
         m_kept_bytes + m_reserved_bytes + bytes <= m_limits.total_bytes;
}

Error StagedBodies::full_error() const {
  constexpr size_t kMiB = 1024 * 1024;
  size_t total = m_limits.total_bytes;
  std::string bytes = total % kMiB == 0 ? std::to_string(total / kMiB) + " MiB" : std::to_string(total) + " 字节";
  return make_error("暂存的字节数据已达上限：最多同时保留 " + std::to_string(m_limits.count) + " 份、共 " + bytes +
                    "，请稍后再试");
}

Result<StagedBodies::Reservation> StagedBodies::reserve(size_t bytes) {
  if (!has_room(bytes)) return full_error();
  m_reserved_count += 1;
  m_reserved_bytes += bytes;
  return Reservation(this, bytes);
}

Result<std::string> StagedBodies::keep(std::string_view origin, std::vector<uint8_t> bytes) {
  if (!admits(origin)) return make_error("byte body refused: it does not come from the app page");
  if (bytes.size() > m_limits.body_bytes) {
    return make_error("byte body refused: larger than " + std::to_string(m_limits.body_bytes) + " bytes");
  }
  if (!has_room(bytes.size())) return full_error();
  // The id is drawn before the totals change, so a failure here leaves them correct.
  auto id = TRY(random_id());
  m_kept_bytes += bytes.size();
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
    // The size is read before the move below empties the vector.
    m_kept_bytes -= found->second.bytes.size();
    call.bodies[found->first] = std::move(found->second.bytes);
    m_bodies.erase(found);
  }
}

void StagedBodies::expire() {
  auto now = m_now();
  std::erase_if(m_bodies, [&](const auto& entry) {
    // A deadline equal to now already counts as expired.
    if (entry.second.deadline > now) return false;
    m_kept_bytes -= entry.second.bytes.size();
    return true;
  });
}

}  // namespace larkpen
