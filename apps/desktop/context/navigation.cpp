/*
 * Sorts a navigation into load, download, open or drop: frames load, the main frame keeps to the
 * asset origin, and the rest goes to the opener scope.
 */
#include "desktop/context/navigation.h"

#include "desktop/context/opener.h"
#include "desktop/context/origin.h"

namespace drive::context {

NavigationDecision decide_navigation(std::string_view target, NavigationKind kind, std::string_view asset_origin,
                                     const PluginScope& opener_scope) {
  if (kind == NavigationKind::SubFrame) return NavigationDecision::Load;
  constexpr std::string_view kBlob = "blob:";
  // origin_of returns empty for targets such as "about:blank", so an empty asset_origin must be
  // ruled out or the two would compare equal.
  if (kind == NavigationKind::MainFrame && !asset_origin.empty() && target.substr(0, kBlob.size()) == kBlob &&
      origin_of(target.substr(kBlob.size())) == asset_origin) {
    return NavigationDecision::Download;
  }
  if (kind == NavigationKind::MainFrame && !asset_origin.empty() && origin_of(target) == asset_origin) {
    return NavigationDecision::Load;
  }
  if (opener_allows(opener_scope, target, false)) return NavigationDecision::Open;
  return NavigationDecision::Drop;
}

}  // namespace drive::context
