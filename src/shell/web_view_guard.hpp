#pragma once

#include <webkit2/webkit2.h>

namespace zelk::shell {

// Keeps `view` on our own content: navigations, frames and new windows that are not app:// are
// refused, and a plain web link the user clicks opens in the desktop's browser instead.
void guard_web_view(WebKitWebView* view);

// True while the view shows our own page, so a bridge message can only have come from it.
bool shows_own_page(WebKitWebView* view);

}  // namespace zelk::shell
