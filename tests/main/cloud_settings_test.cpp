/*
 * Checks how resolve_cloud_settings picks a service address and key from build values and
 * environment values, and which ones it refuses. In the environment arguments a null pointer means
 * not set, while an empty string counts as set.
 */
#include "main/cloud/cloud_settings.hpp"

#include <gtest/gtest.h>

namespace zelk {
namespace {

constexpr const char* kKey = "sb_publishable_0123456789abcdefghijklmnopqrstu";

TEST(CloudSettings, EmptyByDefault) {
  std::string problem;
  const CloudSettings settings = resolve_cloud_settings("", "", nullptr, nullptr, &problem);
  EXPECT_FALSE(settings.configured());
  EXPECT_EQ(settings.url, "");
  // Having no settings at all is a normal state, so no problem is reported.
  EXPECT_EQ(problem, "");
}

TEST(CloudSettings, EnvironmentReplacesTheBuildValues) {
  const CloudSettings built =
      resolve_cloud_settings(" https://built.example.co/ ", kKey, nullptr, nullptr, nullptr);
  // Surrounding spaces are trimmed and the final slash stays in url; origin drops it.
  EXPECT_EQ(built.url, "https://built.example.co/");
  EXPECT_EQ(built.origin, "https://built.example.co");

  const CloudSettings local = resolve_cloud_settings(
      "https://built.example.co", kKey, "http://127.0.0.1:54321", "other_key", nullptr);
  EXPECT_EQ(local.origin, "http://127.0.0.1:54321");
  EXPECT_EQ(local.anon_key, "other_key");

  // Set but blank turns sign-in off even when the build has values.
  EXPECT_FALSE(
      resolve_cloud_settings("https://built.example.co", kKey, "", nullptr, nullptr).configured());
}

TEST(CloudSettings, RefusesAddressesThatCouldWidenThePolicy) {
  for (const char* url :
       {"http://example.com", "https://example.com/rest", "https://example.com; script-src *",
        "https://*", "https://example.com:99999x", "ftp://example.com", "https://",
        "https://user@example.com", "https://example.com?x=1", "https://exa mple.com",
        "http://127.0.0.1.evil.example"}) {
    std::string problem;
    EXPECT_FALSE(resolve_cloud_settings(url, kKey, nullptr, nullptr, &problem).configured()) << url;
    EXPECT_NE(problem, "") << url;
  }
}

TEST(CloudSettings, RefusesAKeyThatIsNotAKey) {
  std::string problem;
  EXPECT_FALSE(
      resolve_cloud_settings("https://example.com", "key\"; alert(1)", nullptr, nullptr, &problem)
          .configured());
  // The address is valid here, so the problem can only come from the key.
  EXPECT_NE(problem, "");
}

}  // namespace
}  // namespace zelk
