/*
 * Maps the page's sync and cache commands onto calls on the manager, one row per command. A row
 * names the command, the thread kind it runs on and a body that reads typed arguments from Args,
 * returns a.rejection() when one is missing or malformed, and otherwise turns the manager's answer
 * into a Reply through answer() or done(). The bodies capture nothing, so whatever they work on
 * arrives with each call in the SyncCommands context.
 */
#include "desktop/sync/command_table.h"

#include "desktop/cache/space.h"
#include "drive/chunker/chunker.h"
#include "desktop/opener/open.h"

namespace drive::sync {

namespace fs = std::filesystem;
using desktop::Reply;
using desktop::Runs;

namespace {

// A success carries no data and resolves to JSON null; a failure goes out with the error's own
// text, such as "not found: " and the id.
Reply answer(const Status& s) { return s.ok() ? Reply::resolve(nullptr) : Reply::reject(s.error().to_string()); }

// T needs a conversion to JSON, which the compiler checks for each type this is used with.
template <class T>
Reply answer(const Result<T>& r) {
  return r.ok() ? Reply::resolve(json::Json(*r)) : Reply::reject(r.error().to_string());
}

// Every failure becomes the command's sentence.
Reply answer(const Status& s, const char* sentence) {
  // The error's detail is dropped here, so a refused value and a failed write read the same to the
  // page.
  return s.ok() ? Reply::resolve(nullptr) : Reply::reject(sentence);
}

Reply done() { return Reply::resolve(nullptr); }

}  // namespace

// The table is built by the first call and shared by later ones. Initialising a local static is
// thread-safe, and the returned reference stays valid until the program's statics are destroyed.
const desktop::CommandRows<SyncCommands>& sync_command_rows() {
  using Row = desktop::CommandRow<SyncCommands>;
  using desktop::Args;
  static const std::vector<Row> rows = [] {
    std::vector<Row> made;
    // Captures the vector by reference, so it may be used only inside this initialiser.
    auto row = [&made](const char* name, Runs runs, std::function<Reply(const SyncCommands&, Args&)> body) {
      made.push_back(Row{name, runs, std::move(body)});
    };

    // The rows from here to "sync_set_new_team_drives" run on Main, those after it on Pool. The
    // table test lists both groups by name, so a row that is added or moved has to change there
    // too.
    row("sync_status", Runs::Main, [](const SyncCommands& c, Args&) { return Reply::resolve(json::Json(c.manager->status())); });
    row("sync_pause", Runs::Main, [](const SyncCommands& c, Args&) {
      c.manager->set_paused(true);
      return done();
    });
    row("sync_resume", Runs::Main, [](const SyncCommands& c, Args&) {
      c.manager->set_paused(false);
      return done();
    });
    row("sync_retry", Runs::Main, [](const SyncCommands& c, Args&) {
      c.manager->retry();
      return done();
    });
    row("sync_refresh", Runs::Main, [](const SyncCommands& c, Args&) {
      c.manager->refresh();
      return done();
    });
    row("sync_drives", Runs::Main, [](const SyncCommands& c, Args&) { return Reply::resolve(json::Json(c.manager->drives())); });
    row("sync_bandwidth", Runs::Main, [](const SyncCommands& c, Args&) { return Reply::resolve(json::Json(c.manager->limits())); });
    row("sync_set_bandwidth", Runs::Main, [](const SyncCommands& c, Args& a) {
      auto limits = a.need<Limits>("limits");
      // This check has to come before *limits: a failed need() leaves no value to read.
      if (a.failed()) return a.rejection();
      return answer(c.manager->set_limits(*limits), "bandwidth settings could not be saved");
    });
    row("sync_overlays", Runs::Main, [](const SyncCommands& c, Args&) {
      return Reply::resolve(json::Json{{"enabled", c.manager->overlays_enabled()}, {"supported", false}});
    });
    row("sync_set_overlays", Runs::Main, [](const SyncCommands& c, Args& a) {
      auto enabled = a.need<bool>("enabled");
      if (a.failed()) return a.rejection();
      // The setting is saved before the live flag changes, so a failed save leaves the overlay
      // server as it was and sends no event.
      if (!c.manager->set_overlays(*enabled).ok()) return Reply::reject("overlay settings could not be saved");
      // exchange_enabled() gives back the previous value, so only a real change is broadcast: true
      // over true sends nothing, false over true sends one event. The exchange comes first, so the
      // event already carries the new value.
      if (c.overlays->exchange_enabled(*enabled) != *enabled) c.overlays->broadcast(c.overlays->roots_event());
      return done();
    });
    row("sync_open_folder", Runs::Main, [](const SyncCommands& c, Args& a) {
      // Absent and null both leave ns empty, and the sync root is opened then instead of one
      // drive's folder.
      auto ns = a.maybe<std::string>("namespaceId");
      if (a.failed()) return a.rejection();
      return answer(opener::open_path(c.manager->folder_of(ns)));
    });
    row("sync_finish_setup", Runs::Main, [](const SyncCommands& c, Args&) { return answer(c.manager->finish_setup()); });
    row("sync_dismiss_notices", Runs::Main, [](const SyncCommands& c, Args& a) {
      auto ids = a.maybe<std::vector<std::string>>("namespaceIds");
      if (a.failed()) return a.rejection();
      return answer(c.manager->dismiss(ids));
    });
    row("sync_set_new_team_drives", Runs::Main, [](const SyncCommands& c, Args& a) {
      auto enabled = a.need<bool>("enabled");
      if (a.failed()) return a.rejection();
      return answer(c.manager->set_new_team_drives(*enabled));
    });

    row("sync_set_drive", Runs::Pool, [](const SyncCommands& c, Args& a) {
      auto ns = a.need<std::string>("namespaceId");
      auto enabled = a.need<bool>("enabled");
      auto keep = a.maybe<bool>("keep");
      // An absent list stays an empty optional and keeps the current exclusions, while [] clears
      // them. The two must not be merged into one empty vector.
      auto exclusions = a.maybe<std::vector<std::string>>("exclusions");
      // One check covers the four reads above, required and optional alike.
      if (a.failed()) return a.rejection();
      // Only an explicit "keep": false removes the local copy.
      const bool discard = keep.has_value() && !*keep;
      return answer(c.manager->set_drive(*ns, *enabled, discard, exclusions));
    });
    row("sync_exclusions", Runs::Pool, [](const SyncCommands& c, Args& a) {
      auto ns = a.need<std::string>("namespaceId");
      if (a.failed()) return a.rejection();
      return answer(c.manager->exclusions(*ns));
    });
    row("sync_set_exclusions", Runs::Pool, [](const SyncCommands& c, Args& a) {
      auto ns = a.need<std::string>("namespaceId");
      auto ids = a.need<std::vector<std::string>>("exclusions");
      if (a.failed()) return a.rejection();
      return answer(c.manager->set_exclusions(*ns, *ids));
    });
    row("sync_free_space", Runs::Pool, [](const SyncCommands& c, Args&) {
      auto free = space::available(c.manager->root());
      // Null tells the page that the space is unknown, which differs from 0 bytes free.
      return Reply::resolve(free ? json::Json(*free) : json::Json(nullptr));
    });
    row("sync_streaming", Runs::Pool, [](const SyncCommands& c, Args&) { return Reply::resolve(json::Json(c.manager->streaming())); });
    row("sync_set_streaming", Runs::Pool, [](const SyncCommands& c, Args& a) {
      auto enabled = a.need<bool>("enabled");
      auto keep_copy = a.need<bool>("keepCopy");
      if (a.failed()) return a.rejection();
      return answer(c.manager->set_streaming(*enabled, *keep_copy), "streaming could not be changed");
    });
    row("sync_set_stream_cache", Runs::Pool, [](const SyncCommands& c, Args& a) {
      // Leaving the limit out removes it: after 600 and then a call without "limit", the cache
      // limit reads null again.
      auto limit = a.maybe<std::int64_t>("limit");
      if (a.failed()) return a.rejection();
      return answer(c.manager->set_stream_cache(limit), "cache limit could not be saved");
    });
    row("cache_report", Runs::Pool, [](const SyncCommands& c, Args&) {
      return Reply::resolve(json::Json(c.manager->cache_report(c.web_data)));
    });
    row("cache_clear", Runs::Pool, [](const SyncCommands& c, Args& a) {
      auto kind = a.need<cache::CacheKind>("kind");
      if (a.failed()) return a.rejection();
      // The web view's data is handled here and never reaches clear_cache(). The window is checked
      // first, so no warning is emitted when there is no window to show it.
      if (*kind == cache::CacheKind::WebView) {
        if (!c.app->has_main_window()) return Reply::reject("no window");
        // This desktop cannot clear the web view's stored data.
        (void)c.app->emit("native-warning", json::Json("cache.clear"));
        return Reply::reject("unsupported");
      }
      auto cleared = c.manager->clear_cache(*kind);
      // An empty result means this kind is not clearable; a clearable kind with nothing in it
      // still resolves, with zero counts.
      if (!cleared) return Reply::reject("this data cannot be cleared");
      return Reply::resolve(json::Json(*cleared));
    });
    row("chunk_file", Runs::Pool, [](const SyncCommands&, Args& a) {
      auto path = a.need<std::string>("path");
      if (a.failed()) return a.rejection();
      return answer(chunker::chunk_file(*path));
    });
    return made;
  }();
  return rows;
}

}  // namespace drive::sync
