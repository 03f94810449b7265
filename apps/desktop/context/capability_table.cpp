/*
 * Decides whether a page may call a command and where the call goes. check classifies the page
 * with call_origin, asks resolve for matching grants and picks a route; scope joins the scope
 * lists that belong to such grants. Grants travel as pointers into the table, so the table must
 * stay alive and unchanged while they are in use.
 */
#include "desktop/context/capability_table.h"

#include <algorithm>

#include "context/glob.h"
#include "desktop/context/origin.h"

namespace drive::context {

namespace {

// A local grant does not match a remote page, nor a remote grant a page of the asset origin.
bool context_matches(const CommandGrant& grant, const CallOrigin& origin) {
  if (grant.local) return origin.local;
  return !origin.local && glob_match(grant.remote_url, origin.url);
}

bool any_match(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return glob_match(p, label); });
}

// One match in either list is enough; an empty list matches nothing.
bool labels_match(const CommandGrant& grant, std::string_view window, std::string_view webview) {
  return any_match(grant.webviews, webview) || any_match(grant.windows, window);
}

}  // namespace

CallOrigin call_origin(std::string_view page, std::string_view asset_origin) {
  // A page whose origin comes out empty counts as remote, even if asset_origin were empty too.
  const std::string origin = origin_of(page);
  return CallOrigin{!origin.empty() && origin == asset_origin, std::string(page)};
}

std::optional<std::vector<const CommandGrant*>> CapabilityTable::resolve(std::string_view name,
                                                                         std::string_view window,
                                                                         std::string_view webview,
                                                                         const CallOrigin& origin) const {
  if (auto d = denied.find(name); d != denied.end()) {
    // A denial looks at the origin alone, so its window and webview patterns have no effect.
    for (const CommandGrant& g : d->second) {
      if (context_matches(g, origin)) return std::nullopt;
    }
  }
  auto a = allowed.find(name);
  if (a == allowed.end()) return std::nullopt;
  std::vector<const CommandGrant*> kept;
  for (const CommandGrant& g : a->second) {
    if (context_matches(g, origin) && labels_match(g, window, webview)) kept.push_back(&g);
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

Checked CapabilityTable::check(const Call& call, std::string_view asset_origin) const {
  const CallOrigin origin = call_origin(call.page, asset_origin);
  auto grants = resolve(call.name, call.window, call.webview, origin);

  Checked out;
  const bool shell = std::string_view(call.name).starts_with("plugin:");
  if (shell) {
    const std::string_view rest = std::string_view(call.name).substr(7);
    // plugin:app|name|extra splits into app and name, but the lookups use the full call name, so
    // it does not get the grant of plugin:app|name.
    const auto bar = rest.find('|');
    out.plugin = std::string(rest.substr(0, bar));
    if (bar != std::string_view::npos) {
      const std::string_view after = rest.substr(bar + 1);
      out.command = std::string(after.substr(0, after.find('|')));
    }
  }
  // Own commands from the asset origin pass without a grant unless own_catalog is set; past this
  // point a grant is needed.
  if (!shell && origin.local && !own_catalog) {
    out.route = Checked::Route::Own;
    return out;
  }
  if (!grants) {
    out.rejection = "Command " + call.name + " not allowed by ACL";
    return out;
  }
  out.grants = std::move(*grants);
  if (!shell) {
    out.route = Checked::Route::Own;
    return out;
  }
  if (!handled.contains(call.name)) {
    out.rejection = "Command " + out.command + " not found";
    // A refused call carries no grants.
    out.grants.clear();
    return out;
  }
  out.route = Checked::Route::Shell;
  return out;
}

PluginScope CapabilityTable::scope(std::string_view plugin, const std::vector<const CommandGrant*>& grants) const {
  PluginScope joined;
  std::vector<const PluginScope*> parts;
  if (auto it = plugin_scopes.find(plugin); it != plugin_scopes.end()) parts.push_back(&it->second);
  for (const CommandGrant* g : grants) {
    if (!g->scope_id) continue;
    if (auto it = command_scopes.find(*g->scope_id); it != command_scopes.end()) parts.push_back(&it->second);
  }
  // Each joined list starts with the plugin's scope and continues in grant order.
  for (const PluginScope* p : parts) joined.deny.insert(joined.deny.end(), p->deny.begin(), p->deny.end());
  for (const PluginScope* p : parts) joined.allow.insert(joined.allow.end(), p->allow.begin(), p->allow.end());
  return joined;
}

}  // namespace drive::context
