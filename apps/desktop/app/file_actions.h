// What a file-manager client (an overlay action) or a file-provider service
// (a provider action) asks of the program: open an item on the web app,
// show it in the window, review conflicts, include an excluded folder, keep
// or evict a download. No such client or service exists on this desktop,
// so nothing calls these yet; open_core registers them so that a transport
// finds them in place.
//
// Any thread. Each callback holds the sync manager weakly and does nothing
// once it is gone; a missing front or opener skips what needs it. Failures
// are not returned: they reach the page as "native-warning" with the
// action's name ("overlay.open", "overlay.include", "provider.open").
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "desktop/front.h"
#include "desktop/overlay/overlay_server.h"
#include "desktop/provider/provider_server.h"
#include "desktop/sync/sync_manager.h"

namespace drive::app {

struct ActionSeams {
  // The window "main" and the page's events.
  std::shared_ptr<desktop::Front> front;
  // Opens a URL in the user's browser without waiting.
  std::function<Status(const std::string& url)> open_url;
  // The web app's base URL (web_url()).
  std::string web_url;
};

overlay::OverlayActionCallback overlay_actions(std::weak_ptr<sync::SyncManager> sync, ActionSeams seams);
provider::ProviderActionCallback provider_actions(std::weak_ptr<sync::SyncManager> sync, ActionSeams seams);

}  // namespace drive::app
