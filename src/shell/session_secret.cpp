/*
 * Stores, reads and deletes one secret through libsecret's blocking calls, which use the same
 * schema and key so that they meet the same item. A GLib error becomes a failure carrying its
 * message.
 */
#include "shell/session_secret.hpp"

#include <libsecret/secret.h>

#include "shell/secret_schema.hpp"

namespace zelk::shell {
namespace {

constexpr const char* kSessionKey = "zelk-obd-auth";
constexpr const char* kUnavailable = "The desktop secret store is not available: ";

const SecretSchema* session_schema() {
  static const SecretSchema schema = key_schema("com.zelk.obd.CloudSession");
  return &schema;
}

// Frees the error, so the caller's pointer is dangling once this returns.
std::string failure_text(GError* error) {
  std::string text = kUnavailable;
  text += error != nullptr && error->message != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

}  // namespace

Result<std::optional<std::string>> DesktopSessionSecret::read() {
  GError* error = nullptr;
  gchar* value =
      secret_password_lookup_sync(session_schema(), nullptr, &error, "key", kSessionKey, nullptr);
  // The error is checked first, since a null value alone means that nothing is stored, which is a
  // success with an empty optional.
  if (error != nullptr) return Result<std::optional<std::string>>::failure(failure_text(error));
  if (value == nullptr) return std::optional<std::string>{};
  std::optional<std::string> text{std::string(value)};
  secret_password_free(value);
  return text;
}

Status DesktopSessionSecret::write(const std::string& value) {
  GError* error = nullptr;
  secret_password_store_sync(session_schema(), SECRET_COLLECTION_DEFAULT, "ZelkOBD cloud session",
                             value.c_str(), nullptr, &error, "key", kSessionKey, nullptr);
  if (error != nullptr) return Status::failure(failure_text(error));
  return ok_status();
}

Status DesktopSessionSecret::clear() {
  GError* error = nullptr;
  // Finding nothing to remove sets no error, so clearing twice succeeds.
  secret_password_clear_sync(session_schema(), nullptr, &error, "key", kSessionKey, nullptr);
  if (error != nullptr) return Status::failure(failure_text(error));
  return ok_status();
}

}  // namespace zelk::shell
