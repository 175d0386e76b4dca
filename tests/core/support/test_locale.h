// A locale of the C library compiled for one test and made the process's
// own, so code can be tried under rules the machine may not have installed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/test_app.h"

namespace larkpen::testing {

// Compiles the locale (for example "tr_TR" in "UTF-8") with localedef into a
// temporary folder, points LOCPATH at it and sets it for every category.
// The C locale and the old LOCPATH come back when it goes.
class ScopedLocale {
 public:
  ScopedLocale(const std::string& locale, const std::string& charmap);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  // Why the locale could not be set (no localedef, no locale sources), or
  // none when it is in force.
  const std::optional<std::string>& failure() const { return m_failure; }

 private:
  TempDir m_folder;
  std::optional<std::string> m_old_locpath;
  std::optional<std::string> m_failure;
};

}  // namespace larkpen::testing
