/*
 * Cuts the name to 15 characters first, because pthread_setname_np refuses a longer one outright.
 */
#include "base/thread_name.hpp"

#include <pthread.h>

#include <string>

namespace zelk {

void name_this_thread(const char* name) {
  constexpr std::size_t kLongest = 15;
  const std::string cut = std::string(name).substr(0, kLongest);
  pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace zelk
