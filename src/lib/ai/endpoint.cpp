/*
 * Turns a base URL into the address to post to, checking syntax, then scheme, then extra parts,
 * and changing the path only once all three pass.
 */
#include "ai/endpoint.h"

#include "net/url.h"
#include "text/text.h"

namespace larkpen::ai {

Result<std::string> resolve_ai_endpoint(std::string_view base_url) {
  auto parsed = net::Url::parse(trim_white_space(base_url));
  if (!parsed.ok()) return make_error("AI Endpoint 格式无效");
  net::Url url = std::move(parsed).value();
  const std::string host = url.hostname();
  bool local = host == "localhost" || host == "127.0.0.1" || host == "[::1]";
  if (!(url.scheme() == "https" || (url.scheme() == "http" && local))) {
    return make_error("AI Endpoint 必须使用 HTTPS；仅本机地址允许 HTTP");
  }
  if (url.has_credentials() || url.query().has_value() || url.fragment().has_value()) {
    return make_error("AI Endpoint 不能包含凭据、查询参数或片段");
  }
  // Trailing slashes go first so the join has exactly one: "/v1//" gives "/v1/responses" and "/"
  // gives "/responses".
  std::string path = url.pathname();
  while (!path.empty() && path.back() == '/') path.pop_back();
  url.set_pathname(path + "/responses");
  return url.href();
}

}  // namespace larkpen::ai
