/*
 * Turns overlay and provider requests into calls on the sync manager, the browser opener or the
 * window. Each factory returns a callback owning a copy of its seams; the callback first locks the
 * weak sync manager, then picks the work by action. Provider items are first converted to the
 * overlay's form, so both callbacks share the same web paths, page routes and helpers.
 */
#include "app/file_actions.h"

#include "desktop/overlay/place.h"

namespace drive::app {
namespace {

void warn(const ActionSeams& seams, const char* what) {
  if (seams.front) (void)seams.front->emit("native-warning", json::Json(what));
}

void open_web(const ActionSeams& seams, const Located& item, const char* what) {
  // An empty opener is never called but still sends the warning, just as a failed open does.
  if (!seams.open_url || !seams.open_url(seams.web_url + overlay::web_path(item))) warn(seams, what);
}

void show(const ActionSeams& seams, json::Json route) {
  if (!seams.front) return;
  // The window is brought up before the page is told where to go.
  seams.front->show_main();
  (void)seams.front->emit("app://navigate", route);
}

// What a provider entry is, as the overlay places it.
Located located(const NamespaceId& ns, const provider::ActionItem& item) {
  // The path and the excluded folder are left unset here.
  Located l;
  l.namespace_id = ns;
  l.node = item.node;
  l.parent = item.parent;
  l.kind = item.folder ? NodeKind::Folder : NodeKind::File;
  return l;
}

}  // namespace

overlay::OverlayActionCallback overlay_actions(std::weak_ptr<sync::SyncManager> weak, ActionSeams seams) {
  return [weak, seams](overlay::ActionKind kind, const std::vector<Located>& items) {
    auto sync = weak.lock();
    // The front() calls below rely on this check. It also drops Conflicts, which reads no item,
    // when the list is empty.
    if (!sync || items.empty()) return;
    switch (kind) {
      case overlay::ActionKind::OpenWeb: open_web(seams, items.front(), "overlay.open"); break;
      case overlay::ActionKind::Show: show(seams, overlay::app_route(items.front())); break;
      case overlay::ActionKind::Conflicts: show(seams, json::Json{{"route", "conflicts"}}); break;
      case overlay::ActionKind::Include:
        // What includes an item is the excluded folder it lies in.
        for (const Located& item : items) {
          // Items outside an excluded folder are skipped without a warning; a failed include warns
          // once per item and the loop goes on.
          if (!item.excluded_folder) continue;
          if (!sync->include(item.namespace_id.to_string(), *item.excluded_folder)) warn(seams, "overlay.include");
        }
        break;
    }
  };
}

provider::ProviderActionCallback provider_actions(std::weak_ptr<sync::SyncManager> weak, ActionSeams seams) {
  using provider::FinderAction;
  return [weak, seams](FinderAction action, const NamespaceId& ns, const std::vector<provider::ActionItem>& items) {
    auto sync = weak.lock();
    if (!sync) return;
    const std::string drive = ns.to_string();
    switch (action) {
      case FinderAction::Keep:
      case FinderAction::Unkeep:
        for (const auto& item : items) sync->keep_downloaded(drive, item.node, action == FinderAction::Keep);
        break;
      case FinderAction::Evict:
        for (const auto& item : items) sync->remove_download(drive, item.node);
        break;
      case FinderAction::Share:
      case FinderAction::Show: {
        if (items.empty()) return;
        json::Json route = overlay::app_route(located(ns, items.front()));
        // Share is Show with one more key, and both use the first item alone.
        if (action == FinderAction::Share) route["share"] = items.front().node.to_string();
        show(seams, std::move(route));
        break;
      }
      case FinderAction::OpenWeb:
        if (!items.empty()) open_web(seams, located(ns, items.front()), "provider.open");
        break;
    }
  };
}

}  // namespace drive::app
