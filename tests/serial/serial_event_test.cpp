/*
 * Pins the exact text to_json gives a serial event: keys in the order connection, kind, line, the
 * largest unsigned 32-bit connection number printed whole, quotes and control characters escaped,
 * and the UTF-8 bytes of U+FFFD passed through as they are.
 */
#include "serial/serial_event.hpp"

#include <gtest/gtest.h>

namespace zelk::serial {
namespace {

TEST(SerialEventJson, FieldsInOrderWithTextEscaped) {
  struct Case {
    SerialEvent event;
    const char* json;
  };
  const Case cases[] = {
      {{3, "closed", ""}, R"({"connection":3,"kind":"closed","line":""})"},
      {{4294967295u, "line", "{\"type\":\"value\"}"},
       R"({"connection":4294967295,"kind":"line","line":"{\"type\":\"value\"}"})"},
      {{0, "error", "Device disconnected"},
       R"({"connection":0,"kind":"error","line":"Device disconnected"})"},
      {{1, "line", "a\rb\x01\xEF\xBF\xBD"},
       "{\"connection\":1,\"kind\":\"line\",\"line\":"
       "\"a\\rb\\u0001\xEF\xBF\xBD\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_json(c.event), c.json);
}

}  // namespace
}  // namespace zelk::serial
