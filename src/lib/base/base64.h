// Base64 with the standard alphabet and "=" padding, no line breaks.
#pragma once

#include <string>
#include <string_view>

namespace larkpen {

// Appends the encoding of bytes to out (so a data URL can be built in place).
void append_base64(std::string& out, std::string_view bytes);
std::string base64_encode(std::string_view bytes);

}  // namespace larkpen
