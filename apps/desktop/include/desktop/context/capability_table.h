// Which of the shell's built-in commands ("plugin:{plugin}|{command}") the
// page may call, from which window, from which origin, with which scope;
// and the check every command-channel call passes before it runs.
//
// The table is data, built once with the application context and only read
// afterwards; being immutable it needs no lock, and `resolve` and `check`
// may run on any thread (the shell calls them on its main thread).
//
// Only four granted shell commands have handlers: "plugin:event|listen",
// "plugin:event|unlisten", "plugin:app|version" (the shell's) and
// "plugin:opener|open_url" (the opener). Every other granted name passes
// `resolve` and is answered "Command {command part} not found", so page
// script cannot read image pixels, reveal paths or open developer tools.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "drive/core/json.h"

namespace drive::context {

struct CommandGrant {
  bool local = true;         // execution context: local pages, or remote ones…
  std::string remote_url;    // …whose URL this glob accepts
  std::vector<std::string> windows;   // glob patterns over window labels
  std::vector<std::string> webviews;  // glob patterns over webview labels
  std::optional<std::uint64_t> scope_id;
};

// Allow and deny lists of scope values (trees of JSON values); the opener
// reads each map's "url" member as a glob.
struct PluginScope {
  std::vector<json::Json> allow;
  std::vector<json::Json> deny;
};

// A permission catalog, kept with the table and never read by the check.
struct Catalog {
  std::string name;
  std::vector<std::string> default_set;
};

// Local: the page was loaded from the asset origin. Remote: any other page,
// with its URL (or its Origin, or "null").
struct CallOrigin {
  bool local = false;
  std::string url;
};

// The origin of a calling page whose URL (or Origin header) is `page`.
CallOrigin call_origin(std::string_view page, std::string_view asset_origin);

// One command-channel call.
struct Call {
  std::string name;     // the full name as called
  std::string window;   // the label of the window holding the webview
  std::string webview;  // the webview's label
  std::string page;     // the calling page's URL or Origin
};

struct Checked {
  enum class Route { Own, Shell, Refused };
  Route route = Route::Refused;
  std::string rejection;  // when refused
  std::string plugin;     // for a shell command
  std::string command;    // the command part of a shell command
  std::vector<const CommandGrant*> grants;  // found by `resolve`; scopes come from them
};

class CapabilityTable {
 public:
  // The program's table: 94 names granted to window "main", local pages
  // only; the opener's URL scope; the 15 catalogs.
  static CapabilityTable standard();

  // The grants that let this call through, in list order, or none.
  std::optional<std::vector<const CommandGrant*>> resolve(std::string_view name, std::string_view window,
                                                          std::string_view webview,
                                                          const CallOrigin& origin) const;

  // The check of one call: own commands from local pages go to the
  // program's command table (which answers "Command {} not found" for a
  // name it does not know); a name without a matching grant is refused
  // "Command {} not allowed by ACL" (the full name); a granted shell command
  // without a handler "Command {} not found" (its command part); the rest go
  // to their handler with the grants found.
  Checked check(const Call& call, std::string_view asset_origin) const;

  // A plugin's scope for a call: its plugin scope joined with the command
  // scopes the grants name (deny lists, then allow lists).
  PluginScope scope(std::string_view plugin, const std::vector<const CommandGrant*>& grants) const;

  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  std::map<std::uint64_t, PluginScope> command_scopes;
  std::map<std::string, PluginScope, std::less<>> plugin_scopes;
  bool own_catalog = false;
  std::vector<Catalog> catalogs;
  std::set<std::string, std::less<>> handled;  // granted names that have a handler
};

}  // namespace drive::context
