// The program's capability table as data.
#include <array>

#include "desktop/context/capability_table.h"

namespace drive::context {

namespace {

// Granted to window "main" by the core default sets and the opener's
// default set, in byte order.
constexpr std::array<std::string_view, 94> kGranted{
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|shell_version",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|theme",
    "plugin:window|title",
};

// The only granted commands that something answers.
constexpr std::array<std::string_view, 4> kHandled{
    "plugin:app|version",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:opener|open_url",
};

}  // namespace

// Builds the table from the constants above. Each granted name gets the same single grant, while
// the handled names decide which of them CapabilityTable::check routes to the shell. A plugin
// command in neither list is refused as not allowed.
CapabilityTable CapabilityTable::standard() {
  CapabilityTable t;
  // A local grant for window "main". context_matches ignores remote_url when local is true, and
  // the empty webview list matches no label, so the window label alone decides. With no scope id,
  // the grant adds no command scope.
  const CommandGrant main{true, {}, {"main"}, {}, std::nullopt};
  for (std::string_view name : kGranted) t.allowed.emplace(std::string(name), std::vector<CommandGrant>{main});
  // A handled name must also be granted, because check looks at grants first. plugin:app|version
  // is in both lists and reaches the shell; plugin:app|name is just granted and ends as "Command
  // name not found".
  for (std::string_view name : kHandled) t.handled.emplace(name);

  PluginScope opener;
  // Each pattern becomes a JSON object with one url member, and scope hands them on in this order.
  // Nothing is put in the deny list.
  for (const char* url : {"mailto:*", "tel:*", "http://*", "https://*"}) opener.allow.push_back(json::Json{{"url", url}});
  // Keyed by the plugin name that check cuts out of plugin:opener|open_url, so scope finds it for
  // any command of that plugin.
  t.plugin_scopes.emplace("opener", std::move(opener));

  // Names the permission sets: core lists the default sets of its nine parts, and opener lists
  // three permissions. The other entries are empty but still present as keys. check, resolve and
  // scope do not read this map, so a change here does not change what they grant.
  t.catalogs = {
      {"autostart", {}},
      {"core",
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
        "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}},
      {"core:app", {}},
      {"core:event", {}},
      {"core:image", {}},
      {"core:menu", {}},
      {"core:path", {}},
      {"core:resources", {}},
      {"core:tray", {}},
      {"core:webview", {}},
      {"core:window", {}},
      {"deep-link", {}},
      {"notification", {}},
      {"opener", {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
      {"updater", {}},
  };
  // Nothing is added to denied or command_scopes, and the grants above carry no scope id to look
  // up.
  return t;
}

}  // namespace drive::context
