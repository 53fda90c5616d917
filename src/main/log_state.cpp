/*
 * Takes a line, leaves it unused and reports no failure.
 */
#include "main/log_state.hpp"

namespace zelk {

std::optional<std::string> SerialLogHandle::write_line(std::string_view /*line*/) {
  return std::nullopt;
}

}  // namespace zelk
