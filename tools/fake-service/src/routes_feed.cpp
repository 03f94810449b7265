// The change feed and its long poll. The long poll answers at once when the
// feed holds entries after the cursor; otherwise it waits on the state's
// condition variable, at most the smaller of the asked time and the
// service's limit, and a stopping service ends the wait.
#include <chrono>

#include "drive_access.h"
#include "routes.h"
#include "wire.h"

namespace drive::fake {

namespace {

// Caps a page of the feed. A larger "limit" is lowered to this rather than refused: limit=5000 is
// served as 1000.
constexpr std::int64_t kMaxChanges = 1000;
// In seconds, while the state's own limit is in milliseconds; the wait route converts before it
// compares the two.
constexpr std::int64_t kMaxWaitSeconds = 300;

// Shared by both routes, so they agree on which cursors are good. No default is passed for the
// cursor, and a number the feed does not accept is a 410, apart from the parameter errors of
// int_param.
Outcome<std::int64_t> accepted_cursor(const Drive& drive, const httplib::Request& req) {
  auto cursor = int_param(req, "cursor", std::nullopt);
  if (!cursor) return cursor.refusal();
  if (!drive.feed.accepts(*cursor)) return refuse(410, "cursor_expired", "the cursor is no longer accepted");
  return *cursor;
}

// "deviceId" is left out, not sent as null, when the change names no device.
json::Json change_json(const Change& c) {
  json::Json j{{"seq", c.seq}, {"op", std::string(to_string(c.op))}, {"node", wire_node(c.node)}};
  if (c.device) j["deviceId"] = c.device->to_string();
  return j;
}

}  // namespace

void add_feed_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  const std::string drive = kDrive;

  route(server, ctx, Verb::Get, drive + "/changes", Endpoint::Changes, [&state](const httplib::Request& req) {
    std::lock_guard lock(state.mutex);
    auto d = caller_drive(state, req, false);
    if (!d) return refusal_reply(d.refusal());
    auto cursor = accepted_cursor(**d, req);
    if (!cursor) return refusal_reply(cursor.refusal());
    auto limit = int_param(req, "limit", 500);
    if (!limit) return refusal_reply(limit.refusal());
    if (*limit < 1) return refusal_reply(refuse(400, "bad_request", "limit must be at least 1"));
    auto page = (*d)->feed.after(*cursor, static_cast<std::size_t>(std::min(*limit, kMaxChanges)));
    json::Json changes = json::Json::array();
    for (const Change& c : page) changes.push_back(change_json(c));
    // An empty page gives the caller's cursor back, so it can ask again from the same place. With
    // cursor 40, a page ending at seq 43 and the head at 50, the reply has cursor 43 and hasMore
    // true.
    std::int64_t next = page.empty() ? *cursor : page.back().seq;
    return json_reply(200, json::Json{{"changes", std::move(changes)},
                                      {"cursor", next},
                                      {"hasMore", next < (*d)->feed.head()}});
  });

  route(server, ctx, Verb::Get, drive + "/changes/wait", Endpoint::Wait, [&state](const httplib::Request& req) {
    // A unique_lock, because wait_for must release the mutex while it sleeps; with it held, no
    // other request could add the entry being waited for.
    std::unique_lock lock(state.mutex);
    auto d = caller_drive(state, req, false);
    if (!d) return refusal_reply(d.refusal());
    auto cursor = accepted_cursor(**d, req);
    if (!cursor) return refusal_reply(cursor.refusal());
    auto seconds = int_param(req, "timeoutSeconds", 60);
    if (!seconds) return refusal_reply(seconds.refusal());
    if (*seconds < 0) return refusal_reply(refuse(400, "bad_request", "timeoutSeconds must not be negative"));
    // The asked time is clamped before it is multiplied, so a huge value cannot overflow. With
    // timeoutSeconds=600 and a state limit of 20000 ms: 300 s, then 300000 ms, then 20000 ms.
    std::int64_t hold_ms = std::min(std::min(*seconds, kMaxWaitSeconds) * 1000, state.long_poll_limit_ms);
    const Feed& feed = (*d)->feed;
    std::int64_t after = *cursor;
    // The predicate is tested before the first sleep, so entries already past the cursor answer at
    // once, and a wake-up for another drive's change goes back to waiting. The reply's cursor is
    // the feed's head, not the end of a page: reading "/changes" from it would skip the entries
    // just announced, so the caller reads on from its old cursor.
    state.changed.wait_for(lock, std::chrono::milliseconds(hold_ms),
                           [&] { return state.stopping || feed.head() > after; });
    return json_reply(200, json::Json{{"cursor", feed.head()}, {"changed", feed.head() > after}});
  });
}

}  // namespace drive::fake
