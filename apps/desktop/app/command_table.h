// The page's command table: dispatch by exact name over the page's rows, the
// rows' threads, and the rejections the table gives itself. The names and
// the pooled set are those of the rows.
//
// Until `install` (setup, once CoreState is registered, which may come
// after the window has shown the page) a call of a known name is held and
// runs, in arrival order, inside install; an unknown name makes dispatch
// return false (the shell answers "Command {} not found"). A Main row runs
// inside dispatch (or install) on the calling (main) thread; a Pool row
// runs on the blocking pool, and a failed job rejects with the pool's task
// text. dispatch and install from the main thread; install once.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/command_rows.h"
#include "desktop/shell/blocking_pool.h"
#include "desktop/shell/channel.h"

namespace drive::app {

class CommandTable {
 public:
  // The names of the page's rows, and whether a name's row runs on the pool.
  static const std::vector<std::string>& names();
  static bool pooled(const std::string& name);

  // Two rows of one name are a programming error (panic).
  explicit CommandTable(shell::BlockingPool& pool, const PageRows& rows = page_rows());

  void install(RowServices services);
  bool dispatch(const std::string& name, const json::Json& args, const shell::Respond& respond);

 private:
  using Row = desktop::CommandRow<RowServices>;

  shell::BlockingPool& pool_;
  std::unordered_map<std::string, std::shared_ptr<const Row>> rows_;
  struct Held {
    std::string name;
    json::Json args;
    shell::Respond respond;
  };

  std::mutex mutex_;
  std::shared_ptr<const RowServices> services_;
  std::vector<Held> held_;
};

}  // namespace drive::app
