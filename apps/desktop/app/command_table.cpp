#include "app/command_table.h"

#include <algorithm>
#include <set>

#include "shell/panic.h"

namespace drive::app {

const std::vector<std::string>& CommandTable::names() {
  static const std::vector<std::string> all = {
      "app_info", "app_about", "device_name", "launch_at_login_set", "chunk_file", "drops_take", "drop_read",
      "deep_link_take", "session_has", "session_wipe", "session_store", "session_adopt", "session_token",
      "session_refresh", "session_clear", "sync_status", "sync_pause", "sync_resume", "sync_retry", "sync_refresh",
      "sync_drives", "sync_set_drive", "sync_exclusions", "sync_set_exclusions", "sync_set_new_team_drives",
      "sync_dismiss_notices", "sync_finish_setup", "sync_free_space", "sync_open_folder", "sync_bandwidth",
      "sync_set_bandwidth", "sync_overlays", "sync_set_overlays", "sync_streaming", "sync_set_streaming",
      "sync_set_stream_cache", "cache_report", "cache_clear", "notifications_get", "notifications_set",
      "notification_show", "tray_set_labels", "update_status", "update_check", "update_install",
      "update_set_channel"};
  return all;
}

bool CommandTable::pooled(const std::string& name) {
  static const std::set<std::string> pool = {
      "chunk_file", "device_name", "session_has", "session_adopt", "session_token", "session_refresh",
      "session_clear", "sync_set_drive", "sync_exclusions", "sync_set_exclusions", "sync_free_space",
      "sync_streaming", "sync_set_streaming", "sync_set_stream_cache", "cache_report", "cache_clear"};
  return pool.count(name) != 0;
}

void CommandTable::install(std::vector<desktop::CommandRow> rows) {
  std::lock_guard lock(mutex_);
  for (auto& row : rows) {
    const auto& all = names();
    if (std::find(all.begin(), all.end(), row.name) == all.end()) shell::panic("command " + row.name + " is not in the table");
    if ((row.runs == desktop::Runs::Pool) != pooled(row.name)) shell::panic("command " + row.name + " runs on the wrong thread");
    std::string name = row.name;
    rows_[name] = std::make_shared<const desktop::CommandRow>(std::move(row));
  }
}

bool CommandTable::dispatch(const std::string& name, const json::Json& args, const shell::Respond& respond) {
  std::shared_ptr<const desktop::CommandRow> row;
  {
    std::lock_guard lock(mutex_);
    auto it = rows_.find(name);
    if (it != rows_.end()) row = it->second;
  }
  if (!row) {
    const auto& all = names();
    if (std::find(all.begin(), all.end(), name) == all.end()) return false;
    respond(desktop::Reply::reject("command " + name + ": the state \"CoreState\" is not managed yet"));
    return true;
  }
  if (row->runs == desktop::Runs::Main) {
    respond(row->body(args));
    return true;
  }
  pool_.submit([row, args, respond] { respond(row->body(args)); },
               [respond](const std::string& failure) { respond(desktop::Reply::reject(failure)); });
  return true;
}

}  // namespace drive::app
