// The "larkpen" provider: the request goes through Larkpen Cloud under the
// signed-in account's session; the account client owns every part of it.
#include "ai/ai_service.h"
#include "skyfolio/hosted_ai.h"

namespace larkpen::ai {

Result<net::Response> AiService::send_hosted(App& app, const AiRequest& request, bool stream,
                                             const net::AbortHandle* abort) const {
  return skyfolio::send_hosted_ai_request(app, request.payload, stream, abort, m_timeout);
}

}  // namespace larkpen::ai
