// Stand-ins for the sync manager's 24 page commands and for the sync
// manager steps that land with them; the sync manager's own command table
// replaces this file.
#include "app/command_rows.h"
#include "app/command_table.h"

namespace drive::app {

std::vector<desktop::CommandRow> pending_sync_rows(const RowServices& s) {
  using desktop::Reply;
  using desktop::Runs;
  auto sync = s.core->sync;
  std::vector<desktop::CommandRow> rows;
  for (const char* name :
       {"sync_pause", "sync_resume", "sync_retry", "sync_refresh", "sync_drives", "sync_set_drive", "sync_exclusions",
        "sync_set_exclusions", "sync_set_new_team_drives", "sync_dismiss_notices", "sync_finish_setup",
        "sync_free_space", "sync_open_folder", "sync_bandwidth", "sync_set_bandwidth", "sync_overlays",
        "sync_set_overlays", "sync_streaming", "sync_set_streaming", "sync_set_stream_cache", "cache_report",
        "cache_clear", "chunk_file"}) {
    const Runs runs = CommandTable::pooled(name) ? Runs::Pool : Runs::Main;
    rows.push_back({name, runs, [name](const json::Json&) { return Reply::reject(std::string(name) + " is not available yet"); }});
  }
  rows.push_back({"sync_status", Runs::Main, [sync](const json::Json&) {
                    json::Json j;
                    to_json(j, sync->status());
                    return Reply::resolve(std::move(j));
                  }});
  return rows;
}

namespace pending {
void session_ended(sync::SyncManager& sync, const std::string&) { sync.stop(); }
void resume_wipe(sync::SyncManager&) {}
void remove_domains(sync::SyncManager&) {}
}  // namespace pending

}  // namespace drive::app
