#pragma once

#include <string_view>

namespace zelk::shell {

// What the window does with a request to load a URI in it or in a new window.
enum class NavigationVerdict {
  Load,           // our own content (app://)
  OpenInBrowser,  // a plain web link the user followed: the desktop's browser shows it
  Refuse,         // anything else: the window keeps what it shows
};

// The window shows only our content. `user_gesture`: the request comes from the user clicking
// (a link or a button), not from a script on its own.
NavigationVerdict navigation_verdict(std::string_view uri, bool user_gesture);

// True for a URI of our own origin.
bool is_own_uri(std::string_view uri);

}  // namespace zelk::shell
