/*
 * Wraps each handler in the same sequence of counting, holding, delaying and faulting, and turns
 * its Reply into an HTTP response. The reading helpers return an Outcome whose refusal becomes the
 * error body through refusal_reply. Holds and delays take the state lock themselves and give it up
 * before the handler runs, so a handler can lock the state on its own.
 */
#include "http_util.h"
#include "wire.h"

#include <charconv>
#include <chrono>

namespace drive::fake {

Reply json_reply(int status, const json::Json& body) {
  Reply r;
  r.status = status;
  r.body = body.dump();
  return r;
}

Reply refusal_reply(const Refusal& refusal) {
  json::Json body = json::Json::object();
  if (!refusal.code.empty()) body["code"] = refusal.code;
  if (!refusal.detail.empty()) body["detail"] = refusal.detail;
  if (refusal.current) body["current"] = wire_node(*refusal.current);
  return json_reply(refusal.status, body);
}

Reply reply_or(const Outcome<ApiNode>& outcome, int status) {
  if (!outcome) return refusal_reply(outcome.refusal());
  return json_reply(status, wire_node(outcome.value()));
}

Reply empty_reply(int status) {
  Reply r;
  r.status = status;
  // With no content type, the route's response writer sets no content at all.
  r.content_type.clear();
  return r;
}

namespace {

// Waits out a scripted delay; a stopping service cuts it short.
void pause(State& state, std::chrono::milliseconds delay) {
  std::unique_lock lock(state.mutex);
  // The predicate looks at `stopping` alone, so the notifications sent for feed changes do not
  // shorten the delay. The wait releases the mutex meanwhile.
  state.changed.wait_for(lock, delay, [&] { return state.stopping; });
}

// Waits while the endpoint is held; a stopping service lets it go.
void wait_at_hold(State& state, Endpoint endpoint) {
  const auto i = static_cast<std::size_t>(endpoint);
  std::unique_lock lock(state.mutex);
  if (!state.holds[i]) return;
  // Counts the requests parked at the hold; changed under the state lock, and taken back once the
  // wait ends.
  ++state.waiting[i];
  state.changed.wait(lock, [&] { return !state.holds[i] || state.stopping; });
  --state.waiting[i];
}

// `drop` is set only on the last path; each early return leaves the caller's false in place.
Reply run(Context& ctx, Endpoint endpoint, const Handler& handler, const httplib::Request& req, bool& drop) {
  // Counted before the hold, so a held request already shows in the counters.
  ctx.faults.count_request(endpoint);
  wait_at_hold(ctx.state, endpoint);
  // Taken after the hold, so a fault injected while the request is parked still applies to it.
  std::optional<Fault> fault = ctx.faults.take(endpoint);
  if (fault && fault->delay.count() > 0) pause(ctx.state, fault->delay);
  // A scripted answer replaces the handler, so the request changes nothing.
  if (fault && fault->answer) {
    const Answer& a = *fault->answer;
    return refusal_reply(Refusal{a.status, a.code, a.detail, a.current});
  }
  Reply reply;
  try {
    reply = handler(req);
  } catch (const std::exception&) {
    return refusal_reply(refuse(500, "internal_server_error", "unexpected failure"));
  }
  // The handler has already run here: its change stands although the client is told 500, and its
  // own reply is discarded.
  if (fault && fault->after == AfterApply::Fail)
    return refusal_reply(refuse(500, "internal_server_error", "failed after the change"));
  drop = fault && fault->after == AfterApply::Drop;
  return reply;
}

}  // namespace

// The closure keeps a reference to `ctx`, which must therefore outlive the server's use of the
// route.
void route(httplib::Server& server, Context& ctx, Verb verb, const std::string& pattern, Endpoint endpoint,
           Handler handler) {
  auto serve = [&ctx, endpoint, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    bool drop = false;
    Reply reply = run(ctx, endpoint, handler, req, drop);
    res.status = reply.status;
    if (!reply.location.empty()) res.set_header("Location", reply.location);
    // The declared length is one more than the body, so even an empty body promises a byte that
    // never comes.
    if (drop) {
      // Headers go out, then the body is cut off: the client sees a failed exchange.
      res.set_content_provider(
          reply.body.size() + 1, "application/json",
          [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
    } else if (!reply.content_type.empty()) {
      res.set_content(std::move(reply.body), reply.content_type.c_str());
    }
  };
  switch (verb) {
    case Verb::Get: server.Get(pattern, serve); break;
    case Verb::Post: server.Post(pattern, serve); break;
    case Verb::Put: server.Put(pattern, serve); break;
    case Verb::Patch: server.Patch(pattern, serve); break;
    case Verb::Delete: server.Delete(pattern, serve); break;
  }
}

// The prefix match is case-sensitive. A missing header reads as "" and gives nullopt, while
// "Bearer " alone gives an empty token, which authorize refuses.
std::optional<std::string> bearer(const httplib::Request& req) {
  std::string value = req.get_header_value("Authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  if (value.size() < kPrefix.size() || value.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  return value.substr(kPrefix.size());
}

Outcome<Principal> authorize(State& state, const httplib::Request& req) {
  auto token = bearer(req);
  if (!token || token->empty()) return refuse(401, "unauthorized", "missing bearer token");
  auto who = state.accounts.authenticate(*token, state.now());
  // Only a successful sign-in counts as seen; operator[] creates the device's entry if it has
  // none.
  if (who) state.page.devices[who->device].last_seen_ms = state.now();
  return who;
}

Outcome<std::int64_t> int_param(const httplib::Request& req, const std::string& key,
                                std::optional<std::int64_t> fallback) {
  if (!req.has_param(key.c_str())) {
    if (fallback) return *fallback;
    return refuse(400, "bad_request", "missing query value " + key);
  }
  std::string text = req.get_param_value(key.c_str());
  std::int64_t value = 0;
  // from_chars skips no spaces and takes no plus sign, and the end check refuses leftovers: "-5"
  // reads, "12x" stops at the x and is refused. A number beyond 64 bits sets `ec`.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    return refuse(400, "bad_request", "malformed query value " + key);
  return value;
}

Outcome<std::string> text_param(const httplib::Request& req, const std::string& key) {
  if (!req.has_param(key.c_str())) return refuse(400, "bad_request", "missing query value " + key);
  return req.get_param_value(key.c_str());
}

Outcome<json::Json> json_body(const httplib::Request& req) {
  // The last argument turns parse exceptions off, so broken JSON comes back as a discarded value.
  auto body = json::Json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return refuse(400, "bad_request", "the body is not a JSON object");
  return body;
}

std::string body_text(const json::Json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace drive::fake
