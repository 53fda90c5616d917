#pragma once

#include <string>
#include <string_view>

namespace zelk {

// Whether the page may miss an event when it has stopped taking them for a long while: a
// received line may (the page is told how many it missed); a failure, the end of a link or a log
// error may not.
enum class Delivery { Required, Droppable };

// Broadcasts a named event with a JSON payload to the web content. Callable from any thread;
// delivery failures are the sink's business and never reach the caller. `payload_json` must be
// the output of a JSON writer: it reaches the page inside a script.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, std::string payload_json, Delivery delivery) = 0;
  // Whether anybody sees the page: a sink may hand a hidden page its events less often.
  virtual void set_page_hidden(bool /*hidden*/) {}
};

}  // namespace zelk
