/*
 * Stores, looks up and deletes secrets in the Secret Service through a table of library functions
 * obtained from load_secret. Each method fetches that table, makes one synchronous call that
 * blocks its thread, and wraps what comes back in owners that release it through the same table.
 * The service, target and user attributes together form the key, so reading, writing and removing
 * must all pass the same three names.
 */
#include "platform/linux/secret_credential_store.h"

#include <memory>

#include "platform/linux/secret_library.h"

namespace larkpen::platform {

namespace {

// The deleter carries the table because the free function is reached only through it. unique_ptr
// skips the deleter for a null pointer, so a call without an error needs no special case.
struct GErrorFree {
  const SecretLibrary* library;
  void operator()(GError* e) const { library->error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct SecretValueUnref {
  const SecretLibrary* library;
  void operator()(SecretValue* v) const { library->value_unref(v); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

struct GObjectUnref {
  const SecretLibrary* library;
  void operator()(gpointer o) const { library->object_unref(o); }
};

// Items carry the three names of the entry as attributes; the schema name is
// stored beside them, so only our own items are ever matched.
const SecretSchema* schema() {
  // The entry with a null name ends the attribute list, and static storage keeps the returned
  // pointer valid.
  static const SecretSchema value = {
      "com.larkpen.desktop.ai",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &value;
}

// The fallback covers a call that failed without setting an error, or with an empty message.
Error error_text(const GError* error, const char* fallback) {
  if (error != nullptr && error->message != nullptr && *error->message != '\0') return make_error(error->message);
  return make_error(fallback);
}

}  // namespace

Result<void> SecretCredentialStore::check_available() {
  const SecretLibrary* library = TRY(load_secret());
  GError* raw = nullptr;
  std::unique_ptr<SecretService, GObjectUnref> service(library->service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw),
                                                       {library});
  // Wrapped only after the call, because raw is filled in during it; an owner made earlier would
  // hold null and the error would leak.
  ErrorPtr error(raw, {library});
  if (!service) return error_text(error.get(), "the Secret Service is not available");
  return {};
}

Result<std::optional<std::string>> SecretCredentialStore::read(const CredentialEntry& entry) {
  const SecretLibrary* library = TRY(load_secret());
  GError* raw = nullptr;
  // The attributes are variadic name and value pairs, and the closing nullptr tells the library
  // where they stop.
  SecretValuePtr value(library->password_lookup_binary_sync(schema(), nullptr, &raw, "service", entry.service.c_str(),
                                                           "target", entry.target.c_str(), "user",
                                                           entry.user.c_str(), nullptr),
                       {library});
  ErrorPtr error(raw, {library});
  if (error) return error_text(error.get(), "lookup failed");
  // Null without an error means that no item matched, which is an empty answer and not a failure;
  // the error test therefore comes first.
  if (!value) return std::optional<std::string>();
  gsize length = 0;
  // The bytes belong to value, so they are copied into the string before it is released.
  const gchar* bytes = library->value_get(value.get(), &length);
  if (!library->utf8_validate_len(bytes, length, nullptr)) return make_error("the stored secret is not valid text");
  return std::optional<std::string>(std::string(bytes, length));
}

Result<void> SecretCredentialStore::write(const CredentialEntry& entry, const std::string& secret) {
  const SecretLibrary* library = TRY(load_secret());
  std::string label = "Larkpen AI API Key (" + entry.user + ")";
  GError* raw = nullptr;
  // An item with the same attributes is updated instead of a second one being added. The label is
  // only for display and plays no part in matching.
  gboolean stored = library->password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                secret.c_str(), nullptr, &raw, "service",
                                                entry.service.c_str(), "target", entry.target.c_str(), "user",
                                                entry.user.c_str(), nullptr);
  ErrorPtr error(raw, {library});
  if (!stored || error) return error_text(error.get(), "store failed");
  return {};
}

Result<bool> SecretCredentialStore::remove(const CredentialEntry& entry) {
  const SecretLibrary* library = TRY(load_secret());
  GError* raw = nullptr;
  gboolean removed = library->password_clear_sync(schema(), nullptr, &raw, "service", entry.service.c_str(), "target",
                                                 entry.target.c_str(), "user", entry.user.c_str(), nullptr);
  ErrorPtr error(raw, {library});
  if (error) return error_text(error.get(), "delete failed");
  // False means that nothing matched, so removing an absent entry is not an error.
  return removed != FALSE;
}

}  // namespace larkpen::platform
