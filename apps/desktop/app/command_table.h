// The page's command table: one table of the 46 names, dispatch by exact
// name, the rows' threads, and the rejections the table gives itself.
//
// Until `install` (setup, once CoreState is registered) a known name is
// rejected with the missing-state text; an unknown one makes dispatch
// return false (the shell answers "Command {} not found"). A Main row runs
// inside dispatch on the calling (main) thread; a Pool row runs on the
// blocking pool, and a failed job rejects with the pool's task text.
// dispatch from the main thread; install once, before the loop delivers.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/commands/command.h"
#include "shell/blocking_pool.h"
#include "shell/channel.h"

namespace drive::app {

class CommandTable {
 public:
  // The 46 names, and those whose rows run on the pool.
  static const std::vector<std::string>& names();
  static bool pooled(const std::string& name);

  explicit CommandTable(shell::BlockingPool& pool) : pool_(pool) {}

  // The rows of every name; a row of a name outside the table, or a row
  // whose thread differs from the table's, is a programming error (panic).
  void install(std::vector<desktop::CommandRow> rows);
  bool dispatch(const std::string& name, const json::Json& args, const shell::Respond& respond);

 private:
  shell::BlockingPool& pool_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const desktop::CommandRow>> rows_;
};

}  // namespace drive::app
