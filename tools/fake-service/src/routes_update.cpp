// The desktop update routes: the update check, packages and redirects, all
// answered from what the test scripted (updates.h).
#include "routes.h"
#include "service_impl.h"

namespace drive::fake {

namespace {

// Replays answers that a test scripted for the desktop updater. The FakeService setters fill
// state.updates and the route handlers read it, both under state.mutex because requests run on
// server threads. Update checks and redirects are stored as Served values and copied field by
// field into a Reply, while packages are stored as plain bytes under a name.
Reply served(const Served& s) {
  Reply r;
  r.status = s.status;
  r.body = s.body;
  r.content_type = s.content_type;
  r.location = s.location;
  return r;
}

}  // namespace

void add_update_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  route(server, ctx, Verb::Get, "/v1/desktop/update", Endpoint::DesktopUpdate, [&state](const httplib::Request& req) {
    std::lock_guard lock(state.mutex);
    // Recorded before the answer is looked up, so a check that ends in 204 is remembered too. Each
    // check overwrites the one before.
    state.updates.last_target = req.target;
    if (!state.updates.answer) return empty_reply(204);
    return served(*state.updates.answer);
  });
  route(server, ctx, Verb::Get, R"(/v1/desktop/packages/([^/]+))", Endpoint::Package,
        [&state](const httplib::Request& req) {
          std::lock_guard lock(state.mutex);
          auto it = state.updates.packages.find(std::string(req.matches[1]));
          if (it == state.updates.packages.end()) return refusal_reply(refuse(404, "not_found", "no such package"));
          Reply r;
          r.body = it->second;
          r.content_type = "application/gzip";
          return r;
        });
  route(server, ctx, Verb::Get, R"(/v1/desktop/redirect/([^/]+))", Endpoint::Redirect,
        [&state](const httplib::Request& req) {
          std::lock_guard lock(state.mutex);
          auto it = state.updates.redirects.find(std::string(req.matches[1]));
          if (it == state.updates.redirects.end()) return refusal_reply(refuse(404, "not_found", "no such redirect"));
          return served(it->second);
        });
}

// Passing nullopt withdraws the scripted answer, and the update check goes back to 204.
void FakeService::set_update_answer(std::optional<Served> answer) {
  std::lock_guard lock(impl_->state.mutex);
  impl_->state.updates.answer = std::move(answer);
}

void FakeService::put_package(std::string name, std::string bytes) {
  std::lock_guard lock(impl_->state.mutex);
  // A second call with the same name replaces the earlier bytes.
  impl_->state.updates.packages.insert_or_assign(std::move(name), std::move(bytes));
}

void FakeService::set_redirect(std::string name, std::string location, int status) {
  std::lock_guard lock(impl_->state.mutex);
  Served s;
  s.status = status;
  // Only the status and location are scripted, so the content type is emptied.
  s.content_type.clear();
  s.location = std::move(location);
  impl_->state.updates.redirects.insert_or_assign(std::move(name), std::move(s));
}

// Returns a copy made under the lock, so a later check cannot change it in the caller's hands.
std::string FakeService::last_update_target() const {
  std::lock_guard lock(impl_->state.mutex);
  return impl_->state.updates.last_target;
}

}  // namespace drive::fake
