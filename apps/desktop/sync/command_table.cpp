#include "sync/command_table.h"

#include "cache/space.h"
#include "drive/chunker/chunker.h"
#include "opener/open.h"

namespace drive::sync {

namespace fs = std::filesystem;
using desktop::CommandRow;
using desktop::Reply;
using desktop::Runs;

namespace {

// Reads a command's arguments in order; the first argument error stops the
// reading and becomes the call's rejection.
class Args {
 public:
  Args(const json::Json& args, const char* command) : args_(args), command_(command) {}

  template <class T>
  std::optional<T> need(const char* key) { return read<T>(key, true); }
  template <class T>
  std::optional<T> maybe(const char* key) { return read<T>(key, false); }
  bool failed() const { return rejection_.has_value(); }
  Reply rejection() const { return Reply::reject(*rejection_); }

 private:
  template <class T>
  std::optional<T> read(const char* key, bool required) {
    if (failed()) return std::nullopt;
    auto a = desktop::argument<T>(args_, command_, key, required);
    if (a.rejection) rejection_ = std::move(a.rejection);
    return std::move(a.value);
  }

  const json::Json& args_;
  const char* command_;
  std::optional<std::string> rejection_;
};

Reply answer(const Status& s) { return s.ok() ? Reply::resolve(nullptr) : Reply::reject(s.error().to_string()); }

template <class T>
Reply answer(const Result<T>& r) {
  return r.ok() ? Reply::resolve(json::Json(*r)) : Reply::reject(r.error().to_string());
}

// Every failure becomes the command's sentence.
Reply answer(const Status& s, const char* sentence) {
  return s.ok() ? Reply::resolve(nullptr) : Reply::reject(sentence);
}

Reply done() { return Reply::resolve(nullptr); }

}  // namespace

std::vector<CommandRow> sync_command_rows(std::shared_ptr<SyncManager> m, std::shared_ptr<overlay::OverlayServer> o,
                                          std::shared_ptr<AppHandle> app, std::optional<fs::path> web_data) {
  std::vector<CommandRow> rows;
  auto row = [&rows](const char* name, Runs runs, std::function<Reply(const json::Json&)> body) {
    rows.push_back(CommandRow{name, runs, std::move(body)});
  };

  row("sync_status", Runs::Main, [m](const json::Json&) { return Reply::resolve(json::Json(m->status())); });
  row("sync_pause", Runs::Main, [m](const json::Json&) {
    m->set_paused(true);
    return done();
  });
  row("sync_resume", Runs::Main, [m](const json::Json&) {
    m->set_paused(false);
    return done();
  });
  row("sync_retry", Runs::Main, [m](const json::Json&) {
    m->retry();
    return done();
  });
  row("sync_refresh", Runs::Main, [m](const json::Json&) {
    m->refresh();
    return done();
  });
  row("sync_drives", Runs::Main, [m](const json::Json&) { return Reply::resolve(json::Json(m->drives())); });
  row("sync_bandwidth", Runs::Main, [m](const json::Json&) { return Reply::resolve(json::Json(m->limits())); });
  row("sync_set_bandwidth", Runs::Main, [m](const json::Json& args) {
    Args a(args, "sync_set_bandwidth");
    auto limits = a.need<Limits>("limits");
    if (a.failed()) return a.rejection();
    return answer(m->set_limits(*limits), "bandwidth settings could not be saved");
  });
  row("sync_overlays", Runs::Main, [m](const json::Json&) {
    return Reply::resolve(json::Json{{"enabled", m->overlays_enabled()}, {"supported", false}});
  });
  row("sync_set_overlays", Runs::Main, [m, o](const json::Json& args) {
    Args a(args, "sync_set_overlays");
    auto enabled = a.need<bool>("enabled");
    if (a.failed()) return a.rejection();
    if (!m->set_overlays(*enabled).ok()) return Reply::reject("overlay settings could not be saved");
    if (o->exchange_enabled(*enabled) != *enabled) o->broadcast(o->roots_event());
    return done();
  });
  row("sync_open_folder", Runs::Main, [m](const json::Json& args) {
    Args a(args, "sync_open_folder");
    auto ns = a.maybe<std::string>("namespaceId");
    if (a.failed()) return a.rejection();
    return answer(opener::open_path(m->folder_of(ns)));
  });
  row("sync_finish_setup", Runs::Main, [m](const json::Json&) { return answer(m->finish_setup()); });
  row("sync_dismiss_notices", Runs::Main, [m](const json::Json& args) {
    Args a(args, "sync_dismiss_notices");
    auto ids = a.maybe<std::vector<std::string>>("namespaceIds");
    if (a.failed()) return a.rejection();
    return answer(m->dismiss(ids));
  });
  row("sync_set_new_team_drives", Runs::Main, [m](const json::Json& args) {
    Args a(args, "sync_set_new_team_drives");
    auto enabled = a.need<bool>("enabled");
    if (a.failed()) return a.rejection();
    return answer(m->set_new_team_drives(*enabled));
  });

  row("sync_set_drive", Runs::Pool, [m](const json::Json& args) {
    Args a(args, "sync_set_drive");
    auto ns = a.need<std::string>("namespaceId");
    auto enabled = a.need<bool>("enabled");
    auto keep = a.maybe<bool>("keep");
    auto exclusions = a.maybe<std::vector<std::string>>("exclusions");
    if (a.failed()) return a.rejection();
    // Only an explicit "keep": false removes the local copy.
    const bool discard = keep.has_value() && !*keep;
    return answer(m->set_drive(*ns, *enabled, discard, exclusions));
  });
  row("sync_exclusions", Runs::Pool, [m](const json::Json& args) {
    Args a(args, "sync_exclusions");
    auto ns = a.need<std::string>("namespaceId");
    if (a.failed()) return a.rejection();
    return answer(m->exclusions(*ns));
  });
  row("sync_set_exclusions", Runs::Pool, [m](const json::Json& args) {
    Args a(args, "sync_set_exclusions");
    auto ns = a.need<std::string>("namespaceId");
    auto ids = a.need<std::vector<std::string>>("exclusions");
    if (a.failed()) return a.rejection();
    return answer(m->set_exclusions(*ns, *ids));
  });
  row("sync_free_space", Runs::Pool, [root = m->root()](const json::Json&) {
    auto free = space::available(root);
    return Reply::resolve(free ? json::Json(*free) : json::Json(nullptr));
  });
  row("sync_streaming", Runs::Pool, [m](const json::Json&) { return Reply::resolve(json::Json(m->streaming())); });
  row("sync_set_streaming", Runs::Pool, [m](const json::Json& args) {
    Args a(args, "sync_set_streaming");
    auto enabled = a.need<bool>("enabled");
    auto keep_copy = a.need<bool>("keepCopy");
    if (a.failed()) return a.rejection();
    return answer(m->set_streaming(*enabled, *keep_copy), "streaming could not be changed");
  });
  row("sync_set_stream_cache", Runs::Pool, [m](const json::Json& args) {
    Args a(args, "sync_set_stream_cache");
    auto limit = a.maybe<std::int64_t>("limit");
    if (a.failed()) return a.rejection();
    return answer(m->set_stream_cache(limit), "cache limit could not be saved");
  });
  row("cache_report", Runs::Pool, [m, web_data](const json::Json&) {
    return Reply::resolve(json::Json(m->cache_report(web_data)));
  });
  row("cache_clear", Runs::Pool, [m, app](const json::Json& args) {
    Args a(args, "cache_clear");
    auto kind = a.need<cache::CacheKind>("kind");
    if (a.failed()) return a.rejection();
    if (*kind == cache::CacheKind::WebView) {
      if (!app->has_main_window()) return Reply::reject("no window");
      // This desktop cannot clear the web view's stored data.
      (void)app->emit("native-warning", json::Json("cache.clear"));
      return Reply::reject("unsupported");
    }
    auto cleared = m->clear_cache(*kind);
    if (!cleared) return Reply::reject("this data cannot be cleared");
    return Reply::resolve(json::Json(*cleared));
  });
  row("chunk_file", Runs::Pool, [](const json::Json& args) {
    Args a(args, "chunk_file");
    auto path = a.need<std::string>("path");
    if (a.failed()) return a.rejection();
    return answer(chunker::chunk_file(*path));
  });
  return rows;
}

}  // namespace drive::sync
