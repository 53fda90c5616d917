#include "shell/embedded_files.hpp"

#include <gtest/gtest.h>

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
    if (path.rfind("/assets/", 0) != 0) continue;
    if (path.find("geist-sans") != std::string::npos) ++sans;
    if (path.find("geist-mono") != std::string::npos) ++mono;
    if (path.ends_with(".woff2")) {
      EXPECT_EQ(media_type_for(path), "font/woff2");
    }
  }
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

TEST(ContentPolicy, ListsTheDirectivesInOrder) {
  EXPECT_EQ(content_security_policy(""),
            "default-src 'self'; connect-src ipc:; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' asset: data:; font-src 'self' data:; frame-src 'none'");
}

TEST(ContentPolicy, AdmitsExactlyTheCloudOriginWhenConfigured) {
  EXPECT_EQ(content_security_policy("https://project.supabase.co"),
            "default-src 'self'; connect-src ipc: https://project.supabase.co; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' asset: data:; font-src 'self' data:; "
            "frame-src 'none'");
}

}  // namespace
}  // namespace zelk::shell
