#include "platform/linux/shell/page_scripts.h"

namespace larkpen::shell {

std::string bridge_script(std::string_view invoke_key) {
  // The key is hexadecimal digits, so it needs no escaping inside the quotes.
  return std::string(kBridgeSource) + "(\"" + std::string(invoke_key) + "\");";
}

}  // namespace larkpen::shell
