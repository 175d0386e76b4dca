// The AI service's hosted route, served by the cloud account client.
#pragma once

#include "ai/hosted_route.h"

namespace larkpen {

// Lives until the process ends.
const ai::HostedRoute& cloud_hosted_route();

}  // namespace larkpen
