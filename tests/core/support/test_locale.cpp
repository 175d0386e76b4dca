/*
 * Runs localedef through the shell, then lets setlocale decide whether the locale is in force; the
 * exit status only goes into the failure text. Environment and locale belong to the whole process,
 * so other threads must not depend on either meanwhile.
 */
#include "support/test_locale.h"

#include <clocale>
#include <cstdlib>

namespace larkpen::testing {

ScopedLocale::ScopedLocale(const std::string& locale, const std::string& charmap) {
  // Copied at once, since a later setenv may invalidate getenv's pointer.
  if (const char* old = std::getenv("LOCPATH")) m_old_locpath = old;
  std::string name = locale + "." + charmap;
  std::string command = "localedef -i '" + locale + "' -f '" + charmap + "' '" + (m_folder.path() / name).string() +
                        "' >/dev/null 2>&1";
  // localedef also answers 1 for warnings about the sources; the locale is
  // usable when setlocale takes it.
  int status = std::system(command.c_str());
  // Must come before setlocale, which then finds the folder named like tr_TR.UTF-8 here.
  setenv("LOCPATH", m_folder.path().c_str(), 1);
  if (std::setlocale(LC_ALL, name.c_str()) == nullptr) {
    m_failure = "cannot compile or set the locale " + name + " (localedef exit status " + std::to_string(status) +
                "; the Debian package \"locales\" has the sources)";
  }
}

ScopedLocale::~ScopedLocale() {
  std::setlocale(LC_ALL, "C");
  if (m_old_locpath) {
    setenv("LOCPATH", m_old_locpath->c_str(), 1);
  } else {
    unsetenv("LOCPATH");
  }
}

}  // namespace larkpen::testing
