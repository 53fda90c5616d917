#pragma once

// What a link told its owner, for tests that watch one: every line as JSON, its failure and its
// end, waited for as they come.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "serial/link.hpp"

namespace zelk::elm327 {

using Json = nlohmann::json;
// Detection at the slowest tries every rate; a scan reads eight pages: well inside this.
constexpr auto kPatience = std::chrono::seconds(20);

// What the link reported: every line as JSON, its failure and its end.
class Heard {
 public:
  serial::LinkEvents events() {
    return {[this](serial::ReaderEventKind kind, const std::string& text) {
              const std::lock_guard lock(mutex_);
              if (kind == serial::ReaderEventKind::Error) {
                error_ = text;
              } else {
                lines_.push_back(Json::parse(text, nullptr, false));
              }
              changed_.notify_all();
            },
            [this] {
              const std::lock_guard lock(mutex_);
              ended_ = true;
              changed_.notify_all();
            }};
  }

  // Waits until some line satisfies `wanted`; that line.
  std::optional<Json> line(const std::function<bool(const Json&)>& wanted) {
    std::unique_lock lock(mutex_);
    std::optional<Json> found;
    changed_.wait_for(lock, kPatience, [&] {
      for (std::size_t i = seen_; i < lines_.size(); ++i) {
        if (wanted(lines_[i])) {
          found = lines_[i];
          seen_ = i + 1;
          return true;
        }
      }
      return ended_;
    });
    return found;
  }
  std::optional<Json> of_type(const std::string& type) {
    return line([&](const Json& j) { return j.value("type", "") == type; });
  }
  // Waits for the end; the failure's text.
  std::string end() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kPatience, [this] { return ended_; });
    EXPECT_TRUE(ended_);
    return error_;
  }
  std::vector<Json> lines() {
    const std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> lines_;
  std::size_t seen_ = 0;
  std::string error_;
  bool ended_ = false;
};

}  // namespace zelk::elm327
