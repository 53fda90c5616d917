#pragma once

#include <libsecret/secret.h>

namespace zelk::shell {

// A password schema whose items are told apart by one string attribute, "key". `name` is kept
// as given, so it must outlive the schema (a literal does).
inline SecretSchema key_schema(const char* name) {
  return {name,
          SECRET_SCHEMA_NONE,
          {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
          0,
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          nullptr,
          nullptr};
}

}  // namespace zelk::shell
