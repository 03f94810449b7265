/*
 * Carries links from the handler into the queue and tells the front when something new waits. The
 * event has no payload; the front fetches the links with the `deep_link_take` command, which
 * empties the queue.
 */
#include "desktop/links/watch_links.h"

namespace drive::links {

void receive_links(DeepLinks& links, desktop::Front& front, const std::vector<std::string>& texts) {
  if (links.accept(texts) == 0) return;
  front.show_main();
  (void)front.emit("deep-link://received", nullptr);
}

Status watch_links(LinkHandler& handler, std::shared_ptr<DeepLinks> links, std::shared_ptr<desktop::Front> front) {
  DRIVE_TRY(handler.register_schemes());
  // Listening starts before current() is read, so a link arriving in between is not lost. If it
  // comes both ways, the queue drops the copy still waiting. The captured pointers keep queue and
  // front alive with the listener.
  handler.listen([links, front](const std::string& payload) {
    auto texts = json::read<std::vector<std::string>>(payload);
    if (texts) receive_links(*links, *front, *texts);
  });
  auto present = handler.current();
  if (!present.empty()) receive_links(*links, *front, present);
  return ok();
}

const desktop::CommandRows<std::shared_ptr<DeepLinks>>& link_rows() {
  using Context = std::shared_ptr<DeepLinks>;
  static const desktop::CommandRows<Context> rows = {
      {"deep_link_take", desktop::Runs::Main, [](const Context& links, desktop::Args&) {
         json::Json out = json::Json::array();
         for (const auto& link : links->take()) out.push_back(link);
         return desktop::Reply::resolve(std::move(out));
       }}};
  return rows;
}

}  // namespace drive::links
