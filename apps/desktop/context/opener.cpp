#include "context/opener.h"

#include "context/glob.h"
#include "opener/open.h"

namespace drive::context {

namespace {

bool entry_accepts(const json::Json& entry, std::string_view url) {
  if (!entry.is_object()) return false;
  auto it = entry.find("url");
  return it != entry.end() && it->is_string() && glob_match(it->get_ref<const std::string&>(), url);
}

}  // namespace

bool opener_allows(const PluginScope& scope, std::string_view url, bool names_app) {
  for (const json::Json& e : scope.deny) {
    if (entry_accepts(e, url)) return false;
  }
  if (names_app) return false;
  for (const json::Json& e : scope.allow) {
    if (entry_accepts(e, url)) return true;
  }
  return false;
}

desktop::Reply open_url(const json::Json& args, const PluginScope& scope) {
  constexpr const char* kName = "plugin:opener|open_url";
  auto url = desktop::argument<std::string>(args, kName, "url", true);
  if (url.rejection) return desktop::Reply::reject(*url.rejection);
  auto with = desktop::argument<std::string>(args, kName, "with", false);
  if (with.rejection) return desktop::Reply::reject(*with.rejection);
  if (!opener_allows(scope, *url.value, with.value.has_value())) {
    std::string text = "Not allowed to open url " + *url.value;
    if (with.value) text += " with " + *with.value;
    return desktop::Reply::reject(std::move(text));
  }
  if (auto started = opener::open_with_desktop(*url.value); !started) {
    return desktop::Reply::reject(started.error().text());
  }
  return desktop::Reply::resolve(nullptr);
}

}  // namespace drive::context
