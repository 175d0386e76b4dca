// The cloud-hosted AI route: what the AI service takes from the account
// client for a request of the "larkpen" provider. Safe to call from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/app.h"
#include "base/result.h"
#include "json/value.h"
#include "net/http_client.h"

namespace larkpen::skyfolio {

inline constexpr std::chrono::seconds kHostedAiTimeout{120};

// A copy of the payload object with "workspaceMode" = "desktop-local" and
// "stream" = stream; "AI 请求必须是 JSON 对象" for anything but an object.
Result<json::Value> prepare_hosted_ai_payload(const json::Value& payload, bool stream);

// The compact error text the page recognises: {"code","message"} plus
// "usage" for 429; code "quota_exceeded" (429), "authentication_expired"
// (401) or "hosted_ai_error".
std::string hosted_ai_error_text(uint16_t status, std::string_view body);

// The whole hosted request: reads the stored session, prepares the payload
// and POSTs it to /ai/responses with the bearer token and a 120 s time-out.
// A 2xx reply is handed back unread for the caller to read (whole or as
// server-sent events). Every failure is already the request's error text:
// no session gives the authentication-expired text, no reply gives
// "Larkpen Cloud 请求失败: " + error, another status gives the hosted error
// text, and a 401 first deletes the stored session if it still holds the
// token this request carried. abort (optional) ends the exchange early, and
// an aborted exchange changes nothing, not even after a 401. timeout covers
// the whole exchange; only tests shorten it.
Result<net::Response> send_hosted_ai_request(App& app, const json::Value& payload, bool stream,
                                             const net::AbortHandle* abort = nullptr,
                                             std::chrono::milliseconds timeout = kHostedAiTimeout);

}  // namespace larkpen::skyfolio
