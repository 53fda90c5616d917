#pragma once

namespace zelk {

// Names the calling thread as `top -H`, perf and /proc show it. Linux keeps 15 characters; a
// longer name is cut there.
void name_this_thread(const char* name);

}  // namespace zelk
