#pragma once

// The CPU of this process and of its web process, for the benchmarks that host a bare web view.

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace bench {

// utime + stime of a process, in clock ticks.
inline long cpu_ticks(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  // Fields 14 and 15 of the line; the first after the name is field 3.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) utime = std::stol(field);
    if (index == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// The web process this process started; -1 when there is none yet.
inline pid_t web_process() {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  pid_t found = -1;
  while (const dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file("/proc/" + name + "/stat");
    std::string stat;
    std::getline(file, stat);
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    const auto open = stat.find('(');
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid() && stat.compare(open + 1, 15, "WebKitWebProces") == 0) {
      found = static_cast<pid_t>(std::stol(name));
      break;
    }
  }
  closedir(proc);
  return found;
}

// `ticks` over `seconds`, in % of one core.
inline double share(long ticks, unsigned seconds) {
  return 100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
}

// One measured window of this process and its web process.
struct CpuWindow {
  long main_start = 0;
  long web_start = 0;

  void begin(pid_t web) {
    main_start = cpu_ticks(getpid());
    web_start = cpu_ticks(web);
  }

  // Prints `name` and each process's share since `begin`, `seconds` ago.
  void print(const char* name, pid_t web, unsigned seconds) const {
    const double main = share(cpu_ticks(getpid()) - main_start, seconds);
    const double web_share = share(cpu_ticks(web) - web_start, seconds);
    std::printf("%-32s web %5.2f %%, main %5.2f %%, both %5.2f %%\n", name, web_share, main,
                web_share + main);
    (void)std::fflush(stdout);
  }
};

}  // namespace bench
