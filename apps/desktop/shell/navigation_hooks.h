// The web view's navigation hooks: the main frame never leaves the asset
// origin, and no navigation opens a second web view. Each top-frame or
// new-window target is decided by `context::decide_navigation`; one the
// opener's scope admits goes to the opener, the rest is dropped.
//
// WebKitGTK asks the same navigation hook for frames and the main frame,
// with nothing to tell them apart. The policy has already refused every
// frame outside its "frame-src" before the hook is asked, so a target on
// the asset origin, on a frame origin (editor, gateway) or an empty
// document is let through there and the main frame is checked again at its
// response, where WebKit says whether it is the main frame. Every other
// target is a top-frame navigation. A download decision hands the
// navigation to WebKit's download (see downloads.h). Main thread.
#pragma once

#include <webkit2/webkit2.h>

#include "desktop/context/app_context.h"

namespace drive::shell {

// `context` outlives the view.
void connect_navigation_hooks(WebKitWebView* view, const context::AppContext& context);

}  // namespace drive::shell
