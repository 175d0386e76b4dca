// Opens an address with the system's default handler (the default browser
// for web addresses).
#pragma once

#include <string>

#include "base/result.h"

namespace larkpen::platform {

class Opener {
 public:
  virtual ~Opener() = default;
  // Thread-safe.
  virtual Result<void> open_url(const std::string& url) = 0;
};

}  // namespace larkpen::platform
