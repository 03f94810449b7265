// The program's side of the link handler: `watch_links` registers the
// schemes with the desktop, listens to "deep-link://new-url" and takes the
// links the program was started with; `receive_links` queues links and,
// when one is new, shows the window and sends "deep-link://received" (no
// payload) to the page. A payload that is not a JSON array of texts is
// ignored. Setup calls watch_links on the main thread; receive_links runs
// on whichever thread announced the link.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/commands/command.h"
#include "desktop/front.h"
#include "desktop/links/deep_links.h"
#include "desktop/links/link_handler.h"

namespace drive::links {

// Fails with the registration's failure.
Status watch_links(LinkHandler& handler, std::shared_ptr<DeepLinks> links, std::shared_ptr<desktop::Front> front);
void receive_links(DeepLinks& links, desktop::Front& front, const std::vector<std::string>& texts);

// The command "deep_link_take" (main thread): the queue as a JSON array,
// oldest first, leaving it empty.
const desktop::CommandRows<std::shared_ptr<DeepLinks>>& link_rows();

}  // namespace drive::links
