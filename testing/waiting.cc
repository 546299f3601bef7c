#include "testing/waiting.h"

#include <fstream>
#include <string>
#include <thread>

namespace dirarad::testing {

bool wait_until(const std::function<bool()>& event, std::chrono::steady_clock::duration patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (event()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool asleep(pid_t id) {
  // id (name) state ...; the name may hold spaces and parentheses.
  std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && line.size() > name_end + 2 && line[name_end + 2] == 'S';
}

}  // namespace dirarad::testing
