#include "platform/linux/shell/page_scripts.h"

namespace larkpen::shell {

std::string relay_script(std::string_view invoke_key) {
  // The key is hexadecimal digits, so it needs no escaping inside the quotes.
  return std::string(kRelaySource) + "(\"" + std::string(invoke_key) + "\");";
}

}  // namespace larkpen::shell
