// The interface simulator as a command: serves a simulated vehicle on a pseudo-terminal.
#include <iostream>

int main() {
  std::cerr << "zelkobd-sim: not built yet\n";
  return 1;
}
