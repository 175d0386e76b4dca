#include "platform/linux/secret_credential_store.h"

#include <libsecret/secret.h>

#include <memory>

namespace larkpen::platform {

namespace {

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct SecretValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

struct GObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};

// Items carry the three names of the entry as attributes; the schema name is
// stored beside them, so only our own items are ever matched.
const SecretSchema* schema() {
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

Error error_text(const GError* error, const char* fallback) {
  if (error != nullptr && error->message != nullptr && *error->message != '\0') return make_error(error->message);
  return make_error(fallback);
}

}  // namespace

Result<void> SecretCredentialStore::check_available() {
  GError* raw = nullptr;
  std::unique_ptr<SecretService, GObjectUnref> service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
  ErrorPtr error(raw);
  if (!service) return error_text(error.get(), "the Secret Service is not available");
  return {};
}

Result<std::optional<std::string>> SecretCredentialStore::read(const CredentialEntry& entry) {
  GError* raw = nullptr;
  SecretValuePtr value(secret_password_lookup_binary_sync(schema(), nullptr, &raw, "service", entry.service.c_str(),
                                                          "target", entry.target.c_str(), "user",
                                                          entry.user.c_str(), nullptr));
  ErrorPtr error(raw);
  if (error) return error_text(error.get(), "lookup failed");
  if (!value) return std::optional<std::string>();
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  if (!g_utf8_validate_len(bytes, length, nullptr)) return make_error("the stored secret is not valid text");
  return std::optional<std::string>(std::string(bytes, length));
}

Result<void> SecretCredentialStore::write(const CredentialEntry& entry, const std::string& secret) {
  std::string label = "Larkpen AI API Key (" + entry.user + ")";
  GError* raw = nullptr;
  gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                               nullptr, &raw, "service", entry.service.c_str(), "target",
                                               entry.target.c_str(), "user", entry.user.c_str(), nullptr);
  ErrorPtr error(raw);
  if (!stored || error) return error_text(error.get(), "store failed");
  return {};
}

Result<bool> SecretCredentialStore::remove(const CredentialEntry& entry) {
  GError* raw = nullptr;
  gboolean removed = secret_password_clear_sync(schema(), nullptr, &raw, "service", entry.service.c_str(), "target",
                                                entry.target.c_str(), "user", entry.user.c_str(), nullptr);
  ErrorPtr error(raw);
  if (error) return error_text(error.get(), "delete failed");
  return removed != FALSE;
}

}  // namespace larkpen::platform
