#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zelk {

// Where a failure comes from, beneath the text the user sees: the caller asked for what cannot
// be done (a path that is not listed, a command the device does not take), the system refused
// (an errno, a library's report of one), or this system cannot do it at all.
enum class ErrorKind { Caller, System, Unsupported };

// A value or the exact user-facing failure text with its kind. Errors cross module boundaries
// as values; exceptions never cross the bridge or a thread.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor)

  static Result failure(std::string text, ErrorKind kind = ErrorKind::Caller) {
    return Result(Failure{std::move(text), kind});
  }

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  const std::string& error() const { return std::get<Failure>(state_).text; }
  ErrorKind error_kind() const { return std::get<Failure>(state_).kind; }

 private:
  struct Failure {
    std::string text;
    ErrorKind kind;
  };
  explicit Result(Failure f) : state_(std::move(f)) {}
  std::variant<T, Failure> state_;
};

// Success without a value.
struct Done {};
using Status = Result<Done>;

inline Status ok_status() { return Status(Done{}); }

// The first failure among `statuses`, or success when there is none.
inline Status first_failure(std::initializer_list<Status> statuses) {
  for (const Status& status : statuses) {
    if (!status.ok()) return status;
  }
  return ok_status();
}

}  // namespace zelk
