/*
 * Runs the read, write and clear commands for the cloud session through a router, with an
 * in-memory secret in place of the desktop's store. A successful read returns JSON text in the
 * outcome's body, and a failure returns the plain error text.
 */
#include "main/cloud/cloud_session_commands.hpp"

#include <gtest/gtest.h>

namespace zelk {
namespace {

class FakeSecret final : public SessionSecret {
 public:
  std::optional<std::string> value;
  // While this is not empty, all three methods fail with it and leave value untouched.
  std::string failure;

  Result<std::optional<std::string>> read() override {
    if (!failure.empty()) return Result<std::optional<std::string>>::failure(failure);
    return value;
  }
  Status write(const std::string& text) override {
    if (!failure.empty()) return Status::failure(failure);
    value = text;
    return ok_status();
  }
  Status clear() override {
    if (!failure.empty()) return Status::failure(failure);
    value.reset();
    return ok_status();
  }
};

struct Fixture {
  // Must come before router: members are destroyed in reverse order, so the secret outlives the
  // commands installed with it.
  FakeSecret secret;
  Router router;
  Fixture() { EXPECT_TRUE(install_cloud_session_commands(router, secret).ok()); }
  // The result is dereferenced without a check, so name must be a command that the constructor
  // installed.
  CallOutcome call(const char* name, const char* args = "{}") { return *router.call(name, args); }
};

TEST(CloudSessionCommands, ReadWriteAndClearTheEntry) {
  Fixture f;
  EXPECT_EQ(f.call("read_cloud_session").body, "null");
  EXPECT_TRUE(f.call("write_cloud_session", R"({"value":"{\"a\":1}"})").ok);
  // The stored text is itself JSON, but it comes back as one quoted string and is not parsed.
  EXPECT_EQ(f.call("read_cloud_session").body, R"("{\"a\":1}")");
  EXPECT_TRUE(f.call("clear_cloud_session").ok);
  EXPECT_EQ(f.secret.value, std::nullopt);
}

TEST(CloudSessionCommands, PassTheSecretStoresFailureThrough) {
  Fixture f;
  f.secret.failure = "The desktop secret store is not available: no service";
  for (const char* name : {"read_cloud_session", "clear_cloud_session"}) {
    const CallOutcome outcome = f.call(name);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.body, f.secret.failure);
  }
  EXPECT_EQ(f.call("write_cloud_session", R"({"value":"x"})").body, f.secret.failure);
}

TEST(CloudSessionCommands, RefuseAValueThatIsNotTextOrTooLarge) {
  Fixture f;
  EXPECT_FALSE(f.call("write_cloud_session", R"({"value":5})").ok);
  // One character over the limit, so the refusal must come at the first size that is too large.
  const std::string huge = R"({"value":")" + std::string(kSessionSecretLimit + 1, 'x') + R"("})";
  const CallOutcome outcome = f.call("write_cloud_session", huge.c_str());
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.body, "The cloud session is too large to store.");
  EXPECT_EQ(f.secret.value, std::nullopt);
}

}  // namespace
}  // namespace zelk
