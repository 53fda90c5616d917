#pragma once

namespace zelk {

// Makes a write to a socket or pipe whose reader has gone fail with EPIPE instead of ending the
// process. Leaves a handler someone else installed alone. Safe to call from any thread, often.
void ignore_broken_pipe();

}  // namespace zelk
