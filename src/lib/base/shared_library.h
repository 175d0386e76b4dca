// A system library loaded when it is first needed instead of linked, so a
// start of the program does not pay for loading it and all it needs.
#pragma once

#include <string>
#include <type_traits>

#include "base/result.h"

namespace larkpen {

class SharedLibrary {
 public:
  // Loads the library by the name its ABI has (the one the linker would
  // record). It stays loaded for the program's life, like a linked one.
  static Result<SharedLibrary> open(const char* name);

  // Sets `function` to the library's function of that name (or of a library
  // it needs); a missing one is remembered for check().
  template <typename Function>
  void find(const char* name, Function& function) {
    static_assert(std::is_pointer_v<Function>);
    function = reinterpret_cast<Function>(symbol(name));
    if (function == nullptr && m_missing.empty()) m_missing = name;
  }

  // An error naming the first function find() missed.
  Result<void> check() const;

 private:
  SharedLibrary(void* handle, std::string name) : m_handle(handle), m_name(std::move(name)) {}
  void* symbol(const char* name) const;

  void* m_handle;
  std::string m_name;
  std::string m_missing;
};

}  // namespace larkpen
