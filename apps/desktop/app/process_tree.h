// Benchmark support: a process and its descendants as /proc shows them.
// Benchmarks only; any thread. Processes that end during the walk are left
// out.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace drive::app::testing {

// The fields of /proc/{pid}/stat from the third (state) on; empty when
// the process is gone.
inline std::vector<std::string> stat_fields(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(line.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// `root` first, then every process below it.
inline std::vector<pid_t> process_tree(pid_t root) {
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const auto fields = stat_fields(name);
      if (fields.size() > 1 && std::stol(fields[1]) == tree[i]) tree.push_back(static_cast<pid_t>(std::stol(name)));
    }
  return tree;
}

}  // namespace drive::app::testing
