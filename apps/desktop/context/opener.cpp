/*
 * Decides whether the opener scope admits a URL, and runs the open command on that decision.
 * open_url reads its arguments, asks opener_allows, then starts the desktop's opener; a failure at
 * any step becomes a rejection.
 */
#include "desktop/context/opener.h"

#include "context/glob.h"
#include "desktop/opener/open.h"

namespace drive::context {

namespace {

bool entry_accepts(const json::Json& entry, std::string_view url) {
  if (!entry.is_object()) return false;
  auto it = entry.find("url");
  return it != entry.end() && it->is_string() && glob_match(it->get_ref<const std::string&>(), url);
}

}  // namespace

bool opener_allows(const PluginScope& scope, std::string_view url, bool names_app) {
  // Deny entries come first, so one match outweighs every allow entry; a URL matching neither list
  // is refused.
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
  desktop::Args a(kName, args);
  auto url = a.need<std::string>("url");
  auto with = a.maybe<std::string>("with");
  // url is dereferenced below, so a failed read has to return here.
  if (a.failed()) return a.rejection();
  if (!opener_allows(scope, *url, with.has_value())) {
    std::string text = "Not allowed to open url " + *url;
    if (with) text += " with " + *with;
    return desktop::Reply::reject(std::move(text));
  }
  if (auto started = opener::open_with_desktop(*url); !started) {
    return desktop::Reply::reject(started.error().text());
  }
  return desktop::Reply::resolve(nullptr);
}

}  // namespace drive::context
