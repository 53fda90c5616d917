#include "base/errno_text.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace zelk {
namespace {

// The texts the program has always shown for these errors.
TEST(SystemErrorText, GivesTheSystemsDescription) {
  EXPECT_EQ(system_error_text(EBUSY), "Device or resource busy");
  EXPECT_EQ(system_error_text(ENOENT), "No such file or directory");
  EXPECT_EQ(system_error_text(ENOSPC), "No space left on device");
  EXPECT_EQ(system_error_text(EIO), "Input/output error");
  EXPECT_EQ(system_error_text(99999), "Unknown error 99999");
}

// Unknown numbers are formatted per call; threads asking at once each get their own number.
TEST(SystemErrorText, ThreadsAskingAtOnceGetTheirOwnText) {
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &mismatches] {
      for (int i = 0; i < 2000; ++i) {
        const int number = 100000 + t * 10000 + i;
        if (system_error_text(number) != "Unknown error " + std::to_string(number)) {
          ++mismatches[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace zelk
