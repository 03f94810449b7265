/*
 * Supplies page script that hands certain link clicks to the opener command instead of letting the
 * web view follow them.
 */
#include "desktop/context/link_click_script.h"

namespace drive::context {

// The listener sits on window in the bubbling phase, so a page handler that prevents the default
// first is respected. composedPath also finds anchors inside open shadow trees, and fetch failures
// are swallowed.
std::string_view link_click_script() {
  return R"js((function () {
  var schemes = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = event.composedPath ? event.composedPath() : [];
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      if (path[i] instanceof HTMLAnchorElement) { anchor = path[i]; break; }
    }
    if (!anchor || !anchor.href) return;
    if (anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try { url = new URL(anchor.href); } catch (e) { return; }
    if (schemes.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    fetch("ipc://localhost/plugin:opener|open_url", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ url: anchor.href })
    }).catch(function () {});
  });
})();
)js";
}

}  // namespace drive::context
