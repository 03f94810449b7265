/*
 * Each call reads the process environment again and keeps nothing between calls, so a changed
 * variable shows in the next address built.
 */
#include "app/environment.h"

#include <glib.h>

#include <cstdlib>

namespace drive::app {

std::optional<std::string> environment(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::string address_from(const std::optional<std::string>& value, const std::string& fallback) {
  std::string out =
      value && g_utf8_validate(value->data(), static_cast<gssize>(value->size()), nullptr) ? *value : fallback;
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

std::string api_base_url() { return address_from(environment("DRIVE_API_URL"), kBuiltInApiUrl); }
std::string web_url() { return address_from(environment("DRIVE_WEB_URL"), kBuiltInWebUrl); }

}  // namespace drive::app
