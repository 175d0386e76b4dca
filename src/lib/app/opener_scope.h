// What the page may hand to the system's opener: http, https, mailto and tel
// addresses, checked and written back by the URL parser, so the program that
// opens them never sees text the parser did not read the same way.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/opener.h"

namespace larkpen {

// The address to open: parsed and serialized again; a mail address keeps only
// its recipients and its to, cc, bcc, subject and body fields. An address out
// of scope, holding a control character or white space, or failing to parse
// fails with "Not allowed to open url " and the address.
Result<std::string> opener_address(std::string_view url);

// The same test without the address.
Result<void> check_opener_scope(std::string_view url);

// An opener that opens only what opener_address allows, and that form of it.
std::unique_ptr<platform::Opener> scoped_opener(std::unique_ptr<platform::Opener> inner);

}  // namespace larkpen
