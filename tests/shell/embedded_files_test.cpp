/*
 * Tests what the program serves its own page: the embedded files with their media types, and the
 * content policy that limits what the page may load. A path that is not embedded gets the page
 * itself. The policy is judged by a small reader, admits, which is asked about sample addresses
 * with and without a cloud project.
 */
#include "shell/embedded_files.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/content_policy.hpp"

namespace zelk::shell {
namespace {

TEST(EmbeddedFiles, ServeThePageAndItsAssetsWithTheirMediaTypes) {
  const ServedFile page = serve_embedded("/index.html");
  EXPECT_EQ(page.media_type, "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("<title>ZelkOBD</title>"), std::string::npos);
  EXPECT_NE(page.body.find("<div id=\"app\"></div>"), std::string::npos);

  const struct {
    const char* path;
    const char* type;
  } assets[] = {{"/assets/app.js", "text/javascript; charset=utf-8"},
                {"/assets/app.css", "text/css; charset=utf-8"},
                {"/assets/zelk-obd-icon.svg", "image/svg+xml"}};
  for (const auto& asset : assets) {
    const ServedFile file = serve_embedded(asset.path);
    // A missing asset would come back as /index.html, so this line tells a real hit from the
    // fallback.
    EXPECT_EQ(file.path, asset.path);
    EXPECT_EQ(file.media_type, asset.type);
    EXPECT_FALSE(file.body.empty());
  }
}

TEST(EmbeddedFiles, FontsOfBothFamiliesAreEmbeddedInBothFormats) {
  int sans = 0;
  int mono = 0;
  for (const EmbeddedEntry& entry : embedded_entries()) {
    const std::string path = entry.path;
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    if (path.rfind("/assets/", 0) != 0) continue;
    if (path.find("geist-sans") != std::string::npos) ++sans;
    if (path.find("geist-mono") != std::string::npos) ++mono;
    if (path.ends_with(".woff2")) {
      EXPECT_EQ(media_type_for(path), "font/woff2");
    }
  }
  // Files are counted across formats, so two for each family is the least that one file in each of
  // two formats gives.
  EXPECT_GE(sans, 2);
  EXPECT_GE(mono, 2);
}

TEST(EmbeddedFiles, AnyOtherPathIsAnsweredWithThePage) {
  for (const char* path : {"/", "/some/route", "/assets/missing.js", "", "/index.html/.."}) {
    const ServedFile file = serve_embedded(path);
    EXPECT_EQ(file.path, "/index.html") << path;
    EXPECT_EQ(file.body, serve_embedded("/index.html").body);
  }
}

// What a web view enforcing `policy` lets the page load: `directive` falls back to default-src
// when the policy leaves it out; a source list admits the page's own origin ('self'), a whole
// scheme ("data:"), an exact origin, or nothing ('none'). Enough of the CSP rules to read this
// program's policy; `url` is absolute.
bool admits(const std::string& policy, const std::string& directive, const std::string& url) {
  // Maps each directive to its sources: "default-src 'self'; img-src data:" becomes default-src
  // with 'self' and img-src with data:.
  std::map<std::string, std::vector<std::string>> directives;
  std::istringstream parts(policy);
  for (std::string part; std::getline(parts, part, ';');) {
    std::istringstream words(part);
    std::string name;
    words >> name;
    auto& sources = directives[name];
    for (std::string source; words >> source;) sources.push_back(source);
  }
  const auto found =
      directives.count(directive) ? directives.find(directive) : directives.find("default-src");
  // With neither the directive nor default-src present the policy sets no limit here, so loading
  // is allowed.
  if (found == directives.end()) return true;
  // 'none' has no branch: it fails the three checks and so admits nothing.
  for (const std::string& source : found->second) {
    if (source == "'self'" && url.starts_with("app://localhost/")) return true;
    if (source.ends_with(":") && url.starts_with(source)) return true;
    // The added slash ends the host name, so an origin does not admit a longer host that merely
    // starts with it, as in the look-alike case below.
    if (source.find("://") != std::string::npos && (url == source || url.starts_with(source + "/")))
      return true;
  }
  return false;
}

TEST(ContentPolicy, AdmitsThePagesOwnFilesAndRefusesEverythingElse) {
  const std::string cloud = "https://project.supabase.co";
  const struct {
    const char* what;
    const char* directive;
    std::string url;
    bool without_cloud;
    bool with_cloud;
  } cases[] = {
      {"own script", "script-src", "app://localhost/assets/app.js", true, true},
      {"script from elsewhere", "script-src", "https://cdn.example/x.js", false, false},
      {"script as data", "script-src", "data:text/javascript,1", false, false},
      {"own stylesheet", "style-src", "app://localhost/assets/app.css", true, true},
      {"font as data", "font-src", "data:font/woff2;base64,AA", true, true},
      {"own font", "font-src", "app://localhost/assets/geist.woff2", true, true},
      {"image as data", "img-src", "data:image/png;base64,AA", true, true},
      {"image from elsewhere", "img-src", "https://img.example/a.png", false, false},
      {"image by an unserved scheme", "img-src", "asset://localhost/a.png", false, false},
      {"cloud project", "connect-src", cloud + "/auth/v1/token", false, true},
      {"cloud look-alike", "connect-src", cloud + ".evil.example/x", false, false},
      {"another address", "connect-src", "https://example.com/", false, false},
      {"own origin", "connect-src", "app://localhost/index.html", false, false},
      {"bridge by an unserved scheme", "connect-src", "ipc://localhost/x", false, false},
      {"a frame", "frame-src", "app://localhost/index.html", false, false},
  };
  for (const auto& c : cases) {
    // Each case is asked without and with the cloud project; the row for the project is the one
    // whose answer changes.
    EXPECT_EQ(admits(content_security_policy(""), c.directive, c.url), c.without_cloud) << c.what;
    EXPECT_EQ(admits(content_security_policy(cloud), c.directive, c.url), c.with_cloud) << c.what;
  }
}

TEST(ContentPolicy, InlineStylesAreAllowedAndInlineScriptsAreNot) {
  for (const std::string cloud : {"", "https://project.supabase.co"}) {
    const std::string policy = content_security_policy(cloud);
    EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline'"), std::string::npos) << policy;
    // No script-src means scripts fall under default-src, whose list 'self' has no
    // 'unsafe-inline', so inline scripts stay blocked.
    EXPECT_EQ(policy.find("script-src"), std::string::npos) << "scripts follow default-src";
    // Position 0 means the policy begins with this directive; the semicolon right after 'self'
    // shows that the list holds nothing else.
    EXPECT_EQ(policy.find("default-src 'self';"), 0u) << policy;
  }
}

}  // namespace
}  // namespace zelk::shell
