// Opens addresses with the desktop's default handler through xdg-open, started
// with the address as its one argument (never through a shell).
#pragma once

#include <chrono>
#include <string>

#include "platform/opener.h"

namespace larkpen::platform {

class SystemOpener final : public Opener {
 public:
  // How long an opening waits for xdg-open's answer. Desktops hand the
  // address on and xdg-open exits at once; without one, xdg-open may run the
  // browser itself and stay until it closes, which then counts as opened.
  static constexpr std::chrono::milliseconds kAnswerWait{5000};

  // In development builds LARKPEN_OPENER_LOG names a file that receives each
  // address, one per line, instead of a program being started.
  explicit SystemOpener(std::chrono::milliseconds answer_wait = kAnswerWait);
  // Waits for xdg-open's exit (at most the answer wait): a failure to start
  // it or a failed exit is the error.
  Result<void> open_url(const std::string& url) override;

 private:
  std::string m_log_path;
  std::chrono::milliseconds m_answer_wait;
};

}  // namespace larkpen::platform
