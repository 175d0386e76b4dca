/*
 * Fills one table of function pointers from libsecret at run time. load_secret caches what load
 * returns, table or error, so the lookups run once per process and callers share the result.
 */
#include "platform/linux/secret_library.h"

#include "base/shared_library.h"

namespace larkpen::platform {

namespace {

Result<const SecretLibrary*> load() {
  auto shared = TRY(SharedLibrary::open("libsecret-1.so.0"));
  // Static, because the returned pointer refers to it after load has returned.
  static SecretLibrary library;
  shared.find("secret_service_get_sync", library.service_get_sync);
  shared.find("secret_password_lookup_binary_sync", library.password_lookup_binary_sync);
  shared.find("secret_password_store_sync", library.password_store_sync);
  shared.find("secret_password_clear_sync", library.password_clear_sync);
  shared.find("secret_value_get", library.value_get);
  shared.find("secret_value_unref", library.value_unref);
  shared.find("g_error_free", library.error_free);
  shared.find("g_object_unref", library.object_unref);
  shared.find("g_utf8_validate_len", library.utf8_validate_len);
  // One check after the lookups covers them together; the table goes out only if it passes.
  TRY_VOID(shared.check());
  return &library;
}

}  // namespace

const Result<const SecretLibrary*>& load_secret() {
  static const Result<const SecretLibrary*> loaded = load();
  return loaded;
}

}  // namespace larkpen::platform
