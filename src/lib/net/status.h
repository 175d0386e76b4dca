// Reason phrases of the HTTP status code registry, for error texts that name
// a status ("500 Internal Server Error"); the phrase a server sent is never used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace larkpen::net {

// The registry's phrase, or empty for a code that has none.
std::string_view reason_phrase(uint16_t status);

// The three-digit code, a blank and the phrase, or "<unknown status code>"
// in place of a phrase that does not exist: "401 Unauthorized".
std::string status_text(uint16_t status);

}  // namespace larkpen::net
