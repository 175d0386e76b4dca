// The per-call event channel the page passes as an argument
// ("__CHANNEL__:" and its number on the wire).
#pragma once

#include <cstdint>
#include <string>

#include "app/app.h"
#include "json/record.h"

namespace larkpen {

class Channel {
 public:
  Channel(App& app, uint32_t id) : m_app(&app), m_id(id) {}
  uint32_t id() const { return m_id; }

  // Thread-safe. Hands the message to the page without waiting for it.
  template <typename T>
  Result<void> send(const T& message) const {
    return m_app->send_channel_message(m_id, json::to_json(message));
  }

 private:
  App* m_app;
  uint32_t m_id;
};

}  // namespace larkpen
