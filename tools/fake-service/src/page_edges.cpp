/*
 * Hooks the steps around the server's routing and defines two text helpers. Before routing, a
 * preflight is answered at once; other requests are logged, then matched against the scripted
 * answers, and go on to the routes only when none fits. Afterwards the error hook turns an empty
 * 404 under /v1/ into 501, and the post-routing hook adds the CORS headers, even to answers that
 * no route gave. The hooks hold no lock themselves: each helper takes the state lock for its own
 * step.
 */
#include "page_edges.h"

#include <cstdlib>

#include <mutex>
#include <string>

namespace drive::fake {

namespace {

// Echoes the one origin that asked, and only if it is in the set; Vary keeps a cache from reusing
// the answer for another origin.
void allow_origin(State& state, const httplib::Request& req, httplib::Response& res) {
  std::string origin = req.get_header_value("Origin");
  if (origin.empty()) return;
  std::lock_guard lock(state.mutex);
  if (state.page.origins.count(origin) == 0) return;
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Vary", "Origin");
  res.set_header("Access-Control-Expose-Headers",
                 "Retry-After, X-Preview-Encoding, X-Preview-Truncated, Content-Range, Accept-Ranges");
}

// The first scripted answer for this request, used up by one request.
std::optional<PathFault> take_fault(State& state, const httplib::Request& req) {
  std::lock_guard lock(state.mutex);
  auto& faults = state.page.path_faults;
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (it->path != req.path || (!it->method.empty() && it->method != req.method)) continue;
    if (it->account) {
      auto token = bearer(req);
      // A missing token becomes a refusal only so that the next line skips this entry; the 401 is
      // not sent.
      auto who = token ? state.accounts.authenticate(*token, state.now()) : Outcome<Principal>(refuse(401, "unauthorized"));
      if (!who || who->account != *it->account) continue;
    }
    // Copied first, because the erase destroys the entry. With times 2, the first request leaves 1
    // and keeps it, the second leaves 0 and removes it.
    PathFault out = *it;
    if (--it->times <= 0) faults.erase(it);
    return out;
  }
  return std::nullopt;
}

void log_request(State& state, const httplib::Request& req) {
  if (req.path.rfind("/__control/", 0) == 0) return;
  std::string query;
  for (const auto& [k, v] : req.params) query += (query.empty() ? "" : "&") + k + "=" + v;
  std::lock_guard lock(state.mutex);
  auto& log = state.page.log;
  // Numbers keep rising after old entries are dropped, so `seq` is not an index into the log.
  log.push_back(LoggedRequest{state.page.next_seq++, req.method, req.path, std::move(query), bearer(req).has_value()});
  if (log.size() > PageModel::kLogLimit) log.pop_front();
}

}  // namespace

void add_page_edges(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  {
    std::lock_guard lock(state.mutex);
    for (const char* origin : kDefaultPageOrigins) state.page.origins.insert(origin);
    // Browser tests on other ports name their page's origin here.
    if (const char* extra = std::getenv("FAKE_SERVICE_PAGE_ORIGIN"); extra != nullptr && *extra != '\0') state.page.origins.insert(extra);
  }
  server.set_pre_routing_handler([&state](const httplib::Request& req, httplib::Response& res) {
    // Comes before the log and the faults, so a preflight cannot use up an answer scripted for the
    // request that follows it.
    if (req.method == "OPTIONS") {
      res.status = 204;
      res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE");
      res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type, Last-Event-ID, Range");
      res.set_header("Access-Control-Max-Age", "600");
      return httplib::Server::HandlerResponse::Handled;
    }
    log_request(state, req);
    auto fault = take_fault(state, req);
    if (!fault) return httplib::Server::HandlerResponse::Unhandled;
    res.status = fault->status;
    for (const auto& [k, v] : fault->headers) res.set_header(k, v);
    if (!fault->body.is_null()) res.set_content(fault->body.dump(), "application/json");
    return httplib::Server::HandlerResponse::Handled;
  });
  server.set_post_routing_handler(
      [&state](const httplib::Request& req, httplib::Response& res) { allow_origin(state, req, res); });
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
    // Only routes nobody serves reach here with an empty 404.
    if (res.status != 404 || !res.body.empty() || res.content_provider_ || req.path.rfind("/v1/", 0) != 0)
      return httplib::Server::HandlerResponse::Unhandled;
    res.status = 501;
    res.set_content(json::Json{{"code", "not_implemented"}, {"detail", req.method + " " + req.path}}.dump(),
                    "application/json");
    return httplib::Server::HandlerResponse::Handled;
  }));
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): C3 A9 is one character, as
// only C3 counts. The text is not validated.
std::size_t characters(const std::string& utf8) {
  std::size_t n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
  return n;
}

std::string trimmed(std::string s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && space(s[i])) ++i;
  // For a text of white space only, `i` and the size are both 0 and the result is empty.
  return s.substr(i);
}

}  // namespace drive::fake
