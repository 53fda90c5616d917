#pragma once

namespace zelk::shell {

// The application's identity and its one window, fixed at build time.
inline constexpr const char* kProductName = "ZelkOBD";
inline constexpr int kVersionMajor = 0;
inline constexpr int kVersionMinor = 1;
inline constexpr int kVersionPatch = 0;
inline constexpr const char* kPackageName = "zelk-obd";
// The desktop's name for the application (notifications, the metainfo's component id).
inline constexpr const char* kApplicationId = "com.zelk.obd";

inline constexpr const char* kWindowLabel = "main";
inline constexpr const char* kWindowTitle = "ZelkOBD";
inline constexpr int kWindowWidth = 1440;
inline constexpr int kWindowHeight = 960;
inline constexpr int kWindowMinWidth = 640;
inline constexpr int kWindowMinHeight = 480;

// The application's own origin; the page is the embedded index.html.
inline constexpr const char* kScheme = "app";
inline constexpr const char* kStartUri = "app://localhost/index.html";

}  // namespace zelk::shell
