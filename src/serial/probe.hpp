#pragma once

#include <string>

#include "serial/result.hpp"

namespace zelk::serial {

// Opens the port, asks the firmware to START, prints every JSON line for 12 seconds and
// reports how many decoded values arrived.
Status probe(const std::string& path);

}  // namespace zelk::serial
