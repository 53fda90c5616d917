#pragma once

namespace zelk {

// The serial line log handle shared with every reader thread.
class LogState {};

}  // namespace zelk
