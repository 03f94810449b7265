/*
 * Routes a page call to its row by name, either running it at once or handing it to the pool.
 * Early calls wait in a list guarded by the same mutex as the services, so a call either sees the
 * services or is in the list that install takes.
 */
#include "app/command_table.h"

#include "desktop/shell/panic.h"

namespace drive::app {

const std::vector<std::string>& CommandTable::names() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> out;
    for (const auto& row : page_rows()) out.push_back(row.name);
    return out;
  }();
  return all;
}

bool CommandTable::pooled(const std::string& name) {
  for (const auto& row : page_rows())
    if (row.name == name) return row.runs == desktop::Runs::Pool;
  return false;
}

CommandTable::CommandTable(shell::BlockingPool& pool, const PageRows& rows) : pool_(pool) {
  for (const auto& row : rows)
    if (!rows_.emplace(row.name, std::make_shared<const Row>(row)).second)
      shell::panic("command " + row.name + " has two rows");
}

void CommandTable::install(RowServices services) {
  std::vector<Held> held;
  {
    std::lock_guard lock(mutex_);
    services_ = std::make_shared<const RowServices>(std::move(services));
    // Taken under the lock that publishes the services, but replayed after its release: dispatch
    // locks the same non-recursive mutex.
    held.swap(held_);
  }
  for (auto& call : held) dispatch(call.name, call.args, call.respond);
}

bool CommandTable::dispatch(const std::string& name, const json::Json& args, const shell::Respond& respond) {
  auto it = rows_.find(name);
  // Checked before the services, so an unknown name fails at once instead of being held.
  if (it == rows_.end()) return false;
  std::shared_ptr<const Row> row = it->second;
  std::shared_ptr<const RowServices> services;
  {
    std::lock_guard lock(mutex_);
    services = services_;
    // The page asked before the core was open: it gets the answer then.
    if (!services) {
      held_.push_back(Held{name, args, respond});
      return true;
    }
  }
  if (row->runs == desktop::Runs::Main) {
    respond(desktop::run(*row, *services, args));
    return true;
  }
  // The job owns shares of the row and the services, so both stay alive while it waits in the
  // queue.
  pool_.submit([row, services, args, respond] { respond(desktop::run(*row, *services, args)); },
               [respond](const std::string& failure) { respond(desktop::Reply::reject(failure)); });
  return true;
}

}  // namespace drive::app
