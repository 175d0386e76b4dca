// libsecret, loaded when the credential store is first used rather than when
// the program starts: with GIO and the libraries under it, loading it costs
// every start of the console milliseconds of processor time, and few calls
// touch a stored key.
#pragma once

#include <libsecret/secret.h>

#include "base/result.h"

namespace larkpen::platform {

struct SecretLibrary {
  decltype(&::secret_service_get_sync) service_get_sync;
  decltype(&::secret_password_lookup_binary_sync) password_lookup_binary_sync;
  decltype(&::secret_password_store_sync) password_store_sync;
  decltype(&::secret_password_clear_sync) password_clear_sync;
  decltype(&::secret_value_get) value_get;
  decltype(&::secret_value_unref) value_unref;
  // GLib's, found through libsecret, which needs it.
  decltype(&::g_error_free) error_free;
  decltype(&::g_object_unref) object_unref;
  decltype(&::g_utf8_validate_len) utf8_validate_len;
};

// The library, loaded on the first call; the reason when it cannot be, on
// this and every later call.
const Result<const SecretLibrary*>& load_secret();

}  // namespace larkpen::platform
