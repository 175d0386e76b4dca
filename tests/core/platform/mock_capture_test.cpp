/*
 * Runs the mock capture switch through values of its environment variable and checks the mode read
 * each time. In a development build each round expects its own row's mode, so mock_capture() must
 * not hold on to an earlier answer.
 */
#include "platform/linux/mock_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace larkpen::platform {
namespace {

TEST(MockCaptureTest, OnlyADevelopmentBuildReadsTheSwitch) {
  struct Case {
    const char* value;
    MockCapture development;
  };
  const Case cases[] = {
      {nullptr, MockCapture::Off},    {"1", MockCapture::Granted}, {"refuse", MockCapture::Refused},
      {"0", MockCapture::Off},        {"", MockCapture::Off},      {"yes", MockCapture::Off},
  };
  for (const auto& c : cases) {
    // A null row means the variable is absent, which is a separate case from the empty string.
    if (c.value == nullptr) {
      unsetenv("LARKPEN_MOCK_CAPTURE");
    } else {
      setenv("LARKPEN_MOCK_CAPTURE", c.value, 1);
    }
#ifdef LARKPEN_DEV_OVERRIDES
    EXPECT_EQ(mock_capture(), c.development) << (c.value ? c.value : "unset");
#else
    EXPECT_EQ(mock_capture(), MockCapture::Off) << (c.value ? c.value : "unset");
#endif
    // The ctest mock_capture_as_released runs the same source built without the define.
  }
  unsetenv("LARKPEN_MOCK_CAPTURE");
}

}  // namespace
}  // namespace larkpen::platform
