#include "serial/serial_event.hpp"

#include <nlohmann/json.hpp>

namespace zelk::serial {

std::string to_json(const SerialEvent& event) {
  const nlohmann::ordered_json payload = {
      {"connection", event.connection}, {"kind", event.kind}, {"line", event.line}};
  // Lines are valid UTF-8 after framing; replacing guards texts from elsewhere.
  return payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace zelk::serial
