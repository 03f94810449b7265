#include "routes.h"

namespace drive::fake {

Outcome<Drive*> caller_drive(State& state, const httplib::Request& req, bool write, Actor* actor) {
  auto who = authorize(state, req);
  if (!who) return who.refusal();
  auto ns = path_id<NamespaceId>(req, 1);
  if (!ns) return ns.refusal();
  if (actor != nullptr) *actor = Actor{who->account, who->device};
  return open_drive(state, *ns, who->account, write);
}

Reply with_drive(State& state, const httplib::Request& req, bool write,
                 const std::function<Reply(Drive&, const Actor&)>& fn) {
  Actor actor;
  auto d = caller_drive(state, req, write, &actor);
  if (!d) return refusal_reply(d.refusal());
  return fn(**d, actor);
}

void send(httplib::Response& res, const Reply& r) {
  res.status = r.status;
  if (!r.content_type.empty()) res.set_content(r.body, r.content_type.c_str());
}

}  // namespace drive::fake
