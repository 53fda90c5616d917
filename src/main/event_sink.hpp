#pragma once

#include <string>
#include <string_view>

namespace zelk {

// Broadcasts a named event with a JSON payload to the web content. Callable from any thread;
// delivery failures are the sink's business and never reach the caller.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

}  // namespace zelk
