/*
 * Turns the environment variable into a mode; unset or unrecognised values mean Off, as does a
 * build without LARKPEN_DEV_OVERRIDES.
 */
#include "platform/linux/mock_capture.h"

#include <cstdlib>
#include <string_view>

namespace larkpen::platform {

MockCapture mock_capture() {
#ifdef LARKPEN_DEV_OVERRIDES
  const char* value = std::getenv("LARKPEN_MOCK_CAPTURE");
  if (value == nullptr) return MockCapture::Off;
  if (std::string_view(value) == "1") return MockCapture::Granted;
  if (std::string_view(value) == "refuse") return MockCapture::Refused;
#endif
  return MockCapture::Off;
}

}  // namespace larkpen::platform
