// The cloud-hosted route (provider "larkpen") as the AI service needs it:
// the request goes through Larkpen Cloud under the signed-in account's
// session. The cloud account client provides it; the AI service knows
// nothing else of the account.
#pragma once

#include <chrono>

#include "app/app.h"
#include "base/result.h"
#include "json/value.h"
#include "net/http_client.h"

namespace larkpen::ai {

class HostedRoute {
 public:
  virtual ~HostedRoute() = default;
  // Sends the payload (with "stream" set to stream) within timeout. A 2xx
  // reply comes back with its body unread; every other outcome is already
  // the request's error text. abort, when given, ends the exchange at once.
  // Thread-safe.
  virtual Result<net::Response> send(App& app, const json::Value& payload, bool stream,
                                     const net::AbortHandle* abort, std::chrono::milliseconds timeout) const = 0;
};

}  // namespace larkpen::ai
