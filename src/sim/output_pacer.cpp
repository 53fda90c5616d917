/*
 * Holds output lines and lets them out to a descriptor at the pace of a serial line, or as fast as
 * it accepts them. Lines are queued whole, writing spends a credit of bytes that grows with time,
 * and the wait limit tells the caller how soon to write again. The offset marks how much of the
 * buffer has gone, so a partial write resumes where it stopped.
 */
#include "sim/output_pacer.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>

namespace zelk::sim {
namespace {

// Bytes the pacer may send at once after an idle spell (22 ms of line time).
constexpr double kBurstBytes = 256;
// The pace is checked again once this many bytes (or all that waits) may go.
constexpr double kPaceStepBytes = 64;

}  // namespace

OutputPacer::OutputPacer(double bytes_per_second, bool full_speed, std::string line_end)
    : bytes_per_second_(bytes_per_second),
      full_speed_(full_speed),
      line_end_(std::move(line_end)) {}

std::uint64_t OutputPacer::queue(const std::vector<std::string>& lines) {
  std::uint64_t dropped = 0;
  for (const std::string& line : lines) {
    // A line that does not fit is dropped whole, not cut, and a shorter one after it may still
    // fit.
    if (waiting() + line.size() + line_end_.size() > kOutputLimit) {
      ++dropped;
      continue;
    }
    pending_ += line;
    pending_ += line_end_;
  }
  return dropped;
}

void OutputPacer::write(int fd) {
  const auto now = Clock::now();
  credit_ =
      std::min(kBurstBytes, credit_ + std::chrono::duration<double>(now - credit_clock_).count() *
                                          bytes_per_second_);
  credit_clock_ = now;
  std::size_t allowed = waiting();
  // The cast drops the fraction of a byte, which stays in the credit for the next call.
  if (!full_speed_) allowed = std::min(allowed, static_cast<std::size_t>(credit_));
  waits_for_room_ = false;
  if (allowed > 0) {
    const ssize_t written = ::write(fd, pending_.data() + offset_, allowed);
    if (written > 0) {
      offset_ += static_cast<std::size_t>(written);
      credit_ -= static_cast<double>(written);
    } else if (written < 0 && errno == EAGAIN) {
      waits_for_room_ = true;  // the program is not reading; wait until it does
    }
  }
  if (offset_ == pending_.size()) {
    // The bytes already sent are removed when all have gone or when they exceed the limit, which
    // avoids moving the rest after each write.
    clear();
  } else if (offset_ > kOutputLimit) {
    pending_.erase(0, offset_);
    offset_ = 0;
  }
}

int OutputPacer::limit_wait(int wait_ms) const {
  const std::size_t left = waiting();
  // While the reader is stalled, a shorter wait would just spin, so the caller's own wait stands.
  if (left == 0 || waits_for_room_) return wait_ms;
  if (full_speed_) return 0;
  // With 100 bytes waiting, a credit of 4 and 1000 bytes per second, 60 bytes are missing, so the
  // wait is 60 ms. Rounding up avoids waking too early.
  const double needed = std::min<double>(static_cast<double>(left), kPaceStepBytes) - credit_;
  const int pace_ms =
      needed <= 0 ? 0 : static_cast<int>(std::ceil(needed * 1000 / bytes_per_second_));
  return std::min(wait_ms, pace_ms);
}

void OutputPacer::restart() {
  // Time before the restart earns nothing, so sending does not begin with a burst.
  credit_ = 0;
  credit_clock_ = Clock::now();
}

void OutputPacer::clear() {
  pending_.clear();
  offset_ = 0;
}

}  // namespace zelk::sim
