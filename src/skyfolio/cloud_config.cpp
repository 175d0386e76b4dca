/*
 * Builds the cloud request URLs by joining a base address and an endpoint path as plain text.
 */
#include "skyfolio/cloud_config.h"

#include <cstdlib>

namespace larkpen::skyfolio {

std::string cloud_api_base() {
#ifdef LARKPEN_DEV_OVERRIDES
  if (const char* base = std::getenv("LARKPEN_CLOUD_API_BASE"); base != nullptr && *base != '\0') {
    // A value ending in "/api//" becomes "/api", so adding "/ai/usage" yields a single slash.
    std::string value = base;
    while (!value.empty() && value.back() == '/') value.pop_back();
    return value;
  }
#endif
  return std::string(kCloudApiBase);
}

std::string cloud_url(std::string_view endpoint_path) { return cloud_api_base() + std::string(endpoint_path); }

}  // namespace larkpen::skyfolio
