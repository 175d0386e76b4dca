// The mock capture switch compiled as a release build compiles it: with the
// switch set, it must still be off. Exit code 0 when it is.
#include <cstdio>

#include "platform/linux/mock_capture.h"

int main() {
  bool off = larkpen::platform::mock_capture() == larkpen::platform::MockCapture::Off;
  std::puts(off ? "off" : "on in a release build");
  return off ? 0 : 1;
}
