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

}  // namespace drive::fake
