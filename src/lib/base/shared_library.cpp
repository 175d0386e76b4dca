/*
 * Opens a library at run time and turns loader failures into error texts.
 */
#include "base/shared_library.h"

#include <dlfcn.h>

namespace larkpen {

Result<SharedLibrary> SharedLibrary::open(const char* name) {
  // RTLD_NOW makes an unresolved function fail here, not at its first call; RTLD_LOCAL keeps the
  // symbols out of later libraries' lookups.
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return make_error(std::string("cannot load ") + (reason != nullptr ? reason : name));
  }
  return SharedLibrary(handle, name);
}

void* SharedLibrary::symbol(const char* name) const { return dlsym(m_handle, name); }

Result<void> SharedLibrary::check() const {
  if (m_missing.empty()) return {};
  return make_error(m_name + " lacks " + m_missing);
}

}  // namespace larkpen
