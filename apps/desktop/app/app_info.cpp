/*
 * Builds two JSON records from the open core's current state, reading it afresh on each call and
 * keeping nothing in between. Paths pass through a UTF-8 repair first, since JSON text cannot
 * carry arbitrary file name bytes.
 */
#include "app/app_info.h"

#include <glib.h>

#include "app/environment.h"

namespace drive::app {

std::string lossy_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  // GLib returns a newly allocated string, hence the copy into `out` before g_free.
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

json::Json app_info(const CoreState& core) {
  json::Json j = json::Json::object();
  j["coreVersion"] = kCoreVersion;
  j["dataDir"] = lossy_text(core.data_dir);
  j["syncFolder"] = lossy_text(core.sync->root());
  return j;
}

json::Json app_about(const CoreState& core, LoginItem& login, const std::string& version, bool updates_enabled) {
  auto enabled = login.is_enabled();
  json::Json j = json::Json::object();
  j["version"] = version;
  j["channel"] = std::string(desktop::to_string(core.prefs->get().channel));
  j["sessionStorage"] = std::string(desktop::to_string(core.session->vault().storage()));
  // A failed query becomes null, so the page can tell unknown from off.
  j["launchAtLogin"] = enabled ? json::Json(*enabled) : json::Json(nullptr);
  j["updatesEnabled"] = updates_enabled;
  j["selfUpdating"] = environment("APPIMAGE").has_value();
  return j;
}

}  // namespace drive::app
