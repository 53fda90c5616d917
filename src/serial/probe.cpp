/*
 * Answers each call with a failure whose text names `path`.
 */
#include "serial/probe.hpp"

namespace zelk::serial {

Status probe(const std::string& path) {
  return Status::failure("Cannot open " + path + ": probe not built yet");
}

}  // namespace zelk::serial
