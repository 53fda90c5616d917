/*
 * Offers the stored cloud session as three router commands that read, replace and clear it. They
 * share one family and one SessionSecret, held by reference, so the secret must outlive the
 * registered handlers.
 */
#include "main/cloud/cloud_session_commands.hpp"

namespace zelk {

Status install_cloud_session_commands(Router& router, SessionSecret& secret) {
  return first_failure({
      router.add("read_cloud_session", kSessionSecretFamily, {},
                 [&secret](const Json&) -> Result<Json> {
                   auto stored = secret.read();
                   if (!stored.ok()) return Result<Json>::failure(stored.error());
                   // Having no stored session is a success with null, which the caller can tell
                   // apart from a store that failed.
                   return stored.value() ? Json(*stored.value()) : Json(nullptr);
                 }),
      router.add("write_cloud_session", kSessionSecretFamily, {{"value", ArgType::String}},
                 [&secret](const Json& args) -> Result<Json> {
                   const auto& value = args["value"].get_ref<const std::string&>();
                   // size() counts bytes, not characters; exactly 65536 bytes still passes.
                   if (value.size() > kSessionSecretLimit) {
                     return Result<Json>::failure("The cloud session is too large to store.");
                   }
                   return null_or_failure(secret.write(value));
                 }),
      router.add(
          "clear_cloud_session", kSessionSecretFamily, {},
          [&secret](const Json&) -> Result<Json> { return null_or_failure(secret.clear()); }),
  });
}

}  // namespace zelk
