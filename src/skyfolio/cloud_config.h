// Where Larkpen Cloud lives, and the one Google page a sign-in may open.
#pragma once

#include <string>
#include <string_view>

namespace larkpen::skyfolio {

// The compiled-in base address of the cloud API: https, path "/api", no
// trailing slash. Request URLs are this text followed by the endpoint path.
inline constexpr std::string_view kCloudApiBase = "https://cloud.larkpen.app/api";

// The host of Google's account sign-in page, the only one a Google sign-in
// address may point at.
inline constexpr std::string_view kGoogleSignInHost = "accounts.google.com";

// The base address in use: kCloudApiBase, or in development builds the value
// of LARKPEN_CLOUD_API_BASE when it is set (a stand-in on 127.0.0.1).
std::string cloud_api_base();

// The base address followed directly by the endpoint path.
std::string cloud_url(std::string_view endpoint_path);

}  // namespace larkpen::skyfolio
