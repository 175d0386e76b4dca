/*
 * Passes each hosted AI request, arguments unchanged, to the skyfolio client through one stateless
 * route object, built on the first call and shared by every later caller.
 */
#include "assembly/cloud_route.h"

#include "skyfolio/hosted_ai.h"

namespace larkpen {

namespace {

class CloudHostedRoute final : public ai::HostedRoute {
 public:
  Result<net::Response> send(App& app, const json::Value& payload, bool stream, const net::AbortHandle* abort,
                             std::chrono::milliseconds timeout) const override {
    return skyfolio::send_hosted_ai_request(app, payload, stream, abort, timeout);
  }
};

}  // namespace

const ai::HostedRoute& cloud_hosted_route() {
  static const CloudHostedRoute route;
  return route;
}

}  // namespace larkpen
