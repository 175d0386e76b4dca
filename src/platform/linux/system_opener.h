// Opens addresses with the desktop's default handler through xdg-open, started
// with the address as its one argument (never through a shell).
#pragma once

#include <string>

#include "platform/opener.h"

namespace larkpen::platform {

class SystemOpener final : public Opener {
 public:
  // In development builds LARKPEN_OPENER_LOG names a file that receives each
  // address, one per line, instead of a program being started.
  SystemOpener();
  Result<void> open_url(const std::string& url) override;

 private:
  std::string m_log_path;
};

}  // namespace larkpen::platform
