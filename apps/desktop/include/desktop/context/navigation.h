// Where a navigation of the webview may go. The main frame never leaves the
// asset origin: a top-frame navigation (link, form, script, redirect) or a
// new-window request elsewhere goes to the URL opener when the opener's
// scope admits it (http, https, mailto, tel) and is dropped otherwise; a
// new window is never opened inside the program. Navigations of sub-frames
// are left to the content security policy. An object URL the page made
// ("blob:" of the asset origin) aimed at the main frame is saved as a
// download, never shown. Pure; the shell calls it from
// its navigation and new-window hooks on the main thread.
#pragma once

#include <string_view>

#include "desktop/context/capability_table.h"

namespace drive::context {

enum class NavigationKind { MainFrame, SubFrame, NewWindow };

enum class NavigationDecision {
  Load,  // let the webview load it
  Open,  // cancel it and hand the URL to the opener
  Drop,  // cancel it
  Download,  // save it through the download handler
};

NavigationDecision decide_navigation(std::string_view target, NavigationKind kind, std::string_view asset_origin,
                                     const PluginScope& opener_scope);

}  // namespace drive::context
