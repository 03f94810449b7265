// The notification centre's calls: the list, the unread summary, reading
// and archiving, the delivery preferences, one-click unsubscribe, the
// organization's announcements and the live stream (server-sent events).
//
// Choices of this service: pages are offsets ("pageToken" is the count
// already sent; "limit" 1 to 100, default 30); a list for an organization
// also holds what is addressed to the user outside any organization;
// changing a locked channel is 409 "notification_channel_locked"; an unknown
// unsubscribe token is 400 "unsubscribe_token_invalid" and a token works
// once; announcements may be sent by the organization's owners and admins
// (its member roles) unless the control routes took that away
// (`canSend` false), at most 20 live at once (429 "too_many_broadcasts");
// a title over 120 or a body over 2,000 characters, an empty one, or an
// audience other than "everyone" and "admins" is 400 "broadcast_invalid".
// The stream sends ": open" at once and an event log entry as soon as it is
// logged; it is closed by the service stopping or by the control route
// that ends the account's streams.
#include <algorithm>
#include <chrono>
#include <mutex>

#include "authorized.h"
#include "org_util.h"
#include "page_edges.h"
#include "routes.h"
#include "drive/core/time.h"
#include "tokens.h"

namespace drive::fake {

// The types a new inbox starts with. put_settings accepts just the types an inbox holds, so a type
// missing here is refused as unknown unless the control route sets it. The order here is also the
// order in the answer.
std::vector<TypeSetting> default_settings() {
  std::vector<TypeSetting> out;
  for (const char* type : {"item_shared", "team_drive_added", "comment", "comment_reply", "mention", "storage_warning",
                           "conflict", "broadcast", "membership", "organization_security", "billing", "trash",
                           "file_request", "share_link"}) {
    TypeSetting s;
    s.type = type;
    // The in-app and e-mail channels of this type cannot be changed by the user; push stays free.
    if (s.type == "organization_security") s.locked = {"inApp", "email"};
    out.push_back(std::move(s));
  }
  return out;
}

namespace {

constexpr std::size_t kTitleMax = 120;
constexpr std::size_t kBodyMax = 2000;
constexpr std::size_t kLiveBroadcastMax = 20;
// The longest one stream call waits for news. It also bounds how long a quiet stream takes to
// notice that its client has gone.
constexpr auto kStreamTick = std::chrono::milliseconds(500);

// The way the code here reaches an inbox: it creates one on first use and fills in the default
// settings. An empty settings list counts as not yet set, so emptying it brings the defaults back
// on the next call. The caller must hold the state's mutex.
Inbox& inbox_of(State& state, const AccountId& account) {
  Inbox& box = state.notifications.inboxes[account];
  if (box.settings.empty()) box.settings = default_settings();
  return box;
}

json::Json notification_json(const StoredNotification& n) {
  json::Json j{{"id", n.id}, {"event", n.event}, {"type", n.type}, {"createdAt", time::rfc3339(n.created_ms)},
               {"read", n.read}, {"archived", n.archived}, {"data", n.data}};
  // A notification outside any organization says so with null, while an empty namespace is left
  // out of the object altogether.
  j["organizationId"] = n.organization.empty() ? json::Json(nullptr) : json::Json(n.organization);
  if (!n.namespace_id.empty()) j["namespaceId"] = n.namespace_id;
  return j;
}

// Uses the same channel names that put_settings reads, so a client can change this answer and send
// it back.
json::Json settings_json(const Inbox& box) {
  json::Json types = json::Json::array();
  for (const auto& s : box.settings)
    types.push_back({{"type", s.type}, {"inApp", s.in_app}, {"email", s.email}, {"push", s.push}, {"locked", s.locked}});
  return json::Json{{"types", std::move(types)}};
}

// Appends an event to the account's stream log and wakes its streams.
void log_event(State& state, const AccountId& account, std::string name, std::string data) {
  Inbox& box = inbox_of(state, account);
  // Numbers rise by one within an account: after event 7 comes 8. A stream remembers the last
  // number it sent and picks up whatever is higher, so an entry numbered out of order would be
  // missed.
  box.events.push_back(LoggedEvent{box.last_seq() + 1, std::move(name), std::move(data)});
  // Wakes the streams of all accounts; each looks at its own inbox and goes back to waiting if
  // nothing there is new.
  state.changed.notify_all();
}

// An empty org takes everything in. Otherwise a notification belongs if it names that organization
// or none: for "A", those of "A" and those without an organization pass, those of "B" do not.
bool in_scope(const StoredNotification& n, const std::string& org) { return org.empty() || n.organization.empty() || n.organization == org; }

// Owners and admins of the organization manage its announcements.
bool manages_in(State& state, const AccountId& account, const std::string& org) {
  // A malformed id is managed by nobody, so callers refuse it like a missing role.
  auto id = OrganizationId::from_str(org);
  if (!id) return false;
  std::string role = role_in(state, account, *id);
  return role == "owner" || role == "admin";
}

// Compares ids as text, so an unknown, malformed or empty id simply matches none of the account's
// organizations and needs no separate check.
bool member_of(State& state, const AccountId& account, const std::string& org) {
  for (const Organization* o : state.drives.organizations_of(account))
    if (o->id.to_string() == org) return true;
  return false;
}

// Filters the whole inbox first and then cuts the page out of the result, so offsets count
// notifications that pass the filter and not places in the inbox.
Reply list(State& state, const httplib::Request& req, const Principal& who) {
  std::string org = req.has_param("organizationId") ? req.get_param_value("organizationId") : std::string();
  std::string filter = req.has_param("filter") ? req.get_param_value("filter") : "all";
  if (filter != "all" && filter != "unread" && filter != "archived") return refusal_reply(refuse(400, "bad_request", "unknown filter"));
  auto limit = int_param(req, "limit", 30);
  if (!limit) return refusal_reply(limit.refusal());
  auto offset = int_param(req, "pageToken", 0);
  if (!offset) return refusal_reply(offset.refusal());
  // A negative offset has to be refused here, because it is converted to an unsigned number below
  // and would become huge.
  if (*limit < 1 || *limit > 100 || *offset < 0) return refusal_reply(refuse(400, "bad_request", "limit or pageToken out of range"));
  const Inbox& box = inbox_of(state, who.account);
  std::vector<const StoredNotification*> chosen;
  // Walks backwards because notifications are appended, so the latest added comes first. The order
  // follows the adding, not createdAt, which a control request may set to another time.
  for (auto it = box.items.rbegin(); it != box.items.rend(); ++it) {
    const StoredNotification& n = *it;
    if (!in_scope(n, org)) continue;
    // "all" means all that is not archived, "unread" narrows that to the unread ones, and
    // "archived" takes archived ones whether read or not.
    bool keep = filter == "archived" ? n.archived : (!n.archived && (filter == "all" || !n.read));
    if (keep) chosen.push_back(&n);
  }
  json::Json items = json::Json::array();
  auto from = static_cast<std::size_t>(*offset);
  // With 45 chosen and a limit of 30, offset 0 gives 0 to 30 and the token "30"; offset 30 gives
  // 30 to 45 and null. An offset past the end, such as 50, leaves the loop nothing to do and
  // answers an empty last page.
  auto to = std::min(chosen.size(), from + static_cast<std::size_t>(*limit));
  for (std::size_t i = from; i < to; ++i) items.push_back(notification_json(*chosen[i]));
  json::Json out{{"items", std::move(items)}};
  out["nextPageToken"] = to < chosen.size() ? json::Json(std::to_string(to)) : json::Json(nullptr);
  return json_reply(200, out);
}

// Counts per organization, and separately what is addressed to the user outside any organization.
// With two unread in A, none in B and one without an organization, the answer is A 2, B 0 and
// addressed 1.
Reply unread(State& state, const Principal& who) {
  const Inbox& box = inbox_of(state, who.account);
  std::map<std::string, std::int64_t> counts;
  // Starts each of the user's organizations at 0 so that those with nothing unread are listed too.
  for (const Organization* o : state.drives.organizations_of(who.account)) counts[o->id.to_string()] = 0;
  std::int64_t addressed = 0;
  for (const auto& n : box.items) {
    if (n.read || n.archived) continue;
    // An organization the user does not belong to still gets an entry if unread notifications name
    // it, since the map adds it on first count.
    if (n.organization.empty()) ++addressed;
    else ++counts[n.organization];
  }
  json::Json orgs = json::Json::array();
  for (const auto& [id, count] : counts) orgs.push_back({{"organizationId", id}, {"unread", count}});
  return json_reply(200, json::Json{{"organizations", std::move(orgs)}, {"addressed", addressed}});
}

// The pointer goes into box.items, so it must not be kept across an insertion.
StoredNotification* find_item(Inbox& box, const std::string& id) {
  for (auto& n : box.items)
    if (n.id == id) return &n;
  return nullptr;
}

// Serves both the read and the archive route; "archive" chooses between them. The lookup comes
// before the body is read, so an unknown id is 404 whatever the body holds.
Reply change_one(State& state, const httplib::Request& req, const Principal& who, bool archive) {
  Inbox& box = inbox_of(state, who.account);
  StoredNotification* n = find_item(box, req.matches[1]);
  if (n == nullptr) return refusal_reply(refuse(404, "not_found", "no such notification"));
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  if (archive) {
    n->archived = true;
    // An archived notification is also read. Here the body's members are not looked at.
    n->read = true;
  } else {
    // "read" may be false, which makes a notification unread again.
    auto it = body->find("read");
    if (it == body->end() || !it->is_boolean()) return refusal_reply(refuse(400, "bad_request", "read must be true or false"));
    n->read = it->get<bool>();
  }
  // Tells the account's open streams, including the one of the client that asked. The event
  // carries the id but not the new value, and it is logged even if nothing changed.
  log_event(state, who.account, archive ? "archived" : "read", json::Json{{"id", n->id}}.dump());
  return empty_reply(204);
}

Reply change_all(State& state, const httplib::Request& req, const Principal& who, bool archive) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  // Without an organizationId the change covers the whole inbox; with one, in_scope also takes in
  // what names no organization, matching what the list shows.
  std::string org = body_text(*body, "organizationId");
  Inbox& box = inbox_of(state, who.account);
  for (auto& n : box.items) {
    if (!in_scope(n, org)) continue;
    n.read = true;
    if (archive) n.archived = true;
  }
  // One event with an empty object stands for the whole change instead of one event per
  // notification.
  log_event(state, who.account, archive ? "archived" : "read", "{}");
  return empty_reply(204);
}

Reply put_settings(State& state, const httplib::Request& req, const Principal& who) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto types = body->find("types");
  if (types == body->end() || !types->is_array()) return refusal_reply(refuse(400, "bad_request", "types must be a list"));
  Inbox& box = inbox_of(state, who.account);
  // The changes go into a copy that replaces the stored settings at the end, so a refusal halfway
  // through the list leaves them as they were. Types the request does not name keep their values
  // through the copy.
  std::vector<TypeSetting> next = box.settings;
  for (const auto& t : *types) {
    if (!t.is_object()) return refusal_reply(refuse(400, "bad_request", "a type must be an object"));
    auto it = std::find_if(next.begin(), next.end(), [&](const TypeSetting& s) { return s.type == body_text(t, "type"); });
    if (it == next.end()) return refusal_reply(refuse(400, "bad_request", "unknown notification type"));
    // Ties each JSON name to its member of TypeSetting, so one loop body checks, locks and stores
    // all three channels. A new channel needs an entry here and in settings_json.
    for (const auto& [key, field] : {std::pair{"inApp", &TypeSetting::in_app}, std::pair{"email", &TypeSetting::email},
                                     std::pair{"push", &TypeSetting::push}}) {
      // A channel that is left out keeps its value.
      if (!t.contains(key)) continue;
      if (!t[key].is_boolean()) return refusal_reply(refuse(400, "bad_request", std::string(key) + " must be true or false"));
      bool value = t[key].get<bool>();
      bool locked = std::find(it->locked.begin(), it->locked.end(), key) != it->locked.end();
      // A locked channel may be sent with the value it already has, so a client can return the
      // full list unchanged. If e-mail is locked on, true passes and false is 409.
      if (locked && value != (*it).*field) return refusal_reply(refuse(409, "notification_channel_locked", key));
      (*it).*field = value;
    }
  }
  box.settings = std::move(next);
  return json_reply(200, settings_json(box));
}

// An announcement is live while it was not ended and its expiry lies ahead; a negative ended_ms
// means not ended. One that ran out by itself therefore has live false and endedAt null.
json::Json broadcast_json(const Broadcast& b, std::int64_t now) {
  json::Json j{{"id", b.id}, {"title", b.title}, {"body", b.body}, {"audience", b.audience},
               {"expiresAt", time::rfc3339(b.expires_ms)}, {"createdAt", time::rfc3339(b.created_ms)}, {"createdBy", b.created_by},
               {"recipients", b.recipients}, {"live", b.ended_ms < 0 && b.expires_ms > now}};
  j["endedAt"] = b.ended_ms < 0 ? json::Json(nullptr) : json::Json(time::rfc3339(b.ended_ms));
  return j;
}

// cannot_send holds the refusals: an organization without an entry, or with false, may send. The
// role is required in either case.
bool can_send(State& state, const Principal& who, const std::string& org) {
  auto it = state.notifications.cannot_send.find(org);
  return manages_in(state, who.account, org) && (it == state.notifications.cannot_send.end() || !it->second);
}

Reply list_broadcasts(State& state, const httplib::Request& req, const Principal& who) {
  std::string org = req.matches[1];
  // Someone outside the organization gets the same 404 as for an organization that does not exist,
  // so the answer does not reveal which it is.
  if (!member_of(state, who.account, org)) return refusal_reply(refuse(404, "not_found", "no such organization"));
  json::Json items = json::Json::array();
  auto& list = state.notifications.broadcasts[org];
  // The latest announcement comes first; ended and expired ones stay in the list with live false.
  for (auto it = list.rbegin(); it != list.rend(); ++it) items.push_back(broadcast_json(*it, state.now()));
  return json_reply(200, json::Json{{"items", std::move(items)}, {"canSend", can_send(state, who, org)}});
}

// Checks run from membership (404) over the right to send (403) and the content (400) to the
// number of live ones (429), so a faulty announcement is refused as such even when the limit is
// reached.
Reply send_broadcast(State& state, const httplib::Request& req, const Principal& who) {
  std::string org = req.matches[1];
  if (!member_of(state, who.account, org)) return refusal_reply(refuse(404, "not_found", "no such organization"));
  if (!can_send(state, who, org)) return refusal_reply(refuse(403, "forbidden", "announcements are not available"));
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  Broadcast b;
  // Trimmed before the checks, so text of blanks alone counts as empty and blanks at the ends do
  // not use up the length.
  b.title = trimmed(body_text(*body, "title"));
  b.body = trimmed(body_text(*body, "body"));
  b.audience = body_text(*body, "audience");
  auto expires = time::parse_rfc3339(body_text(*body, "expiresAt"));
  // "!expires" has to stand before the comparison, which reads the parsed time. An expiry equal to
  // the present moment is refused, since it would never be live.
  if (b.title.empty() || b.body.empty() || characters(b.title) > kTitleMax || characters(b.body) > kBodyMax ||
      (b.audience != "everyone" && b.audience != "admins") || !expires || *expires <= state.now())
    return refusal_reply(refuse(400, "broadcast_invalid", "title, body, audience or expiry not accepted"));
  auto& list = state.notifications.broadcasts[org];
  std::int64_t now = state.now();
  // The same test as "live" in broadcast_json, so ended and expired announcements free their
  // place. With 19 live one more is accepted; with 20 it is refused.
  auto live = std::count_if(list.begin(), list.end(), [&](const Broadcast& x) { return x.ended_ms < 0 && x.expires_ms > now; });
  if (static_cast<std::size_t>(live) >= kLiveBroadcastMax) return refusal_reply(refuse(429, "too_many_broadcasts", "end an announcement first"));
  b.id = random_token("bc_");
  b.expires_ms = *expires;
  b.created_ms = now;
  const Account* author = state.accounts.account(who.account);
  // The author's name is taken at sending; an account that is not found leaves it empty.
  b.created_by = author ? author->name : std::string();
  b.recipients = 1;
  list.push_back(b);
  return json_reply(201, broadcast_json(b, now));
}

Reply end_broadcast(State& state, const httplib::Request& req, const Principal& who) {
  std::string org = req.matches[1];
  // Needs the role but not can_send, so an owner or admin can still end an announcement after
  // sending was taken away.
  if (!member_of(state, who.account, org) || !manages_in(state, who.account, org))
    return refusal_reply(refuse(404, "not_found", "no such announcement"));
  for (auto& b : state.notifications.broadcasts[org]) {
    if (b.id != std::string(req.matches[2])) continue;
    // Ending twice keeps the first time and answers 200 again.
    if (b.ended_ms < 0) b.ended_ms = state.now();
    return json_reply(200, broadcast_json(b, state.now()));
  }
  return refusal_reply(refuse(404, "not_found", "no such announcement"));
}

// Works without sign-in, because the token stands for both the account and the notification type.
Reply unsubscribe(State& state, const httplib::Request& req) {
  auto body = json_body(req);
  if (!body) return refusal_reply(body.refusal());
  auto it = state.notifications.unsubscribe.find(body_text(*body, "token"));
  if (it == state.notifications.unsubscribe.end()) return refusal_reply(refuse(400, "unsubscribe_token_invalid", "unknown or used token"));
  // Copies the account and type out of the entry, because erasing it on the next line ends the
  // iterator's use.
  auto [account, type] = it->second;
  state.notifications.unsubscribe.erase(it);
  // A locked e-mail channel stays as it is, though the token is spent and the answer is 200 all
  // the same.
  for (auto& s : inbox_of(state, account).settings)
    if (s.type == type && std::find(s.locked.begin(), s.locked.end(), "email") == s.locked.end()) s.email = false;
  return json_reply(200, json::Json{{"type", type}});
}

// Writes one event in the server-sent events format. The id line is what a client sends back as
// Last-Event-ID when it reconnects, and the blank line at the end completes the event.
std::string event_text(const LoggedEvent& e) {
  std::string out = "event: " + e.name + "\nid: " + std::to_string(e.seq) + "\n";
  std::size_t start = 0;
  // A line break inside the data would end the field, so each line gets a "data:" of its own: "a",
  // break, "b" becomes "data: a" and "data: b". Empty data still gives one such line.
  while (true) {
    auto nl = e.data.find('\n', start);
    out += "data: " + e.data.substr(start, nl == std::string::npos ? std::string::npos : nl - start) + "\n";
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out + "\n";
}

// First settles who is asking and where to start, under the lock, then hands httplib a provider
// that it calls again and again while the stream lives. Nothing from the locked part is kept by
// reference except the state, which must outlive the stream.
void stream(State& state, const httplib::Request& req, httplib::Response& res) {
  AccountId account;
  std::uint64_t after = 0;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(state.mutex);
    auto who = authorize(state, req);
    if (!who) {
      Reply r = refusal_reply(who.refusal());
      res.status = r.status;
      res.set_content(r.body, "application/json");
      return;
    }
    account = who->account;
    Inbox& box = inbox_of(state, account);
    // A client without a Last-Event-ID gets what is logged from now on, not the earlier log.
    after = box.last_seq();
    std::string last = req.get_header_value("Last-Event-ID");
    // Only digits are accepted, and at most 18 of them, so stoull can neither throw nor overflow;
    // other text is ignored. The minimum handles a number beyond the log: with last_seq 12, "9"
    // resumes with 10, 11 and 12, while "40" starts after 12.
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string::npos && last.size() < 19)
      after = std::min<std::uint64_t>(std::stoull(last), box.last_seq());
    // Remembered so the stream can see that the control route raised the number, which means it
    // should end.
    generation = box.generation;
  }
  res.set_header("Cache-Control", "no-cache");
  bool opened = false;
  // The lambda is mutable because "after" and "opened" carry over from one call to the next; each
  // stream has its own copies.
  res.set_chunked_content_provider("text/event-stream", [&state, account, after, generation, opened](std::size_t, httplib::DataSink& sink) mutable {
    if (!opened) {
      opened = true;
      // A line starting with a colon is a comment that clients skip. It makes the response begin
      // at once instead of with the first event.
      return sink.write(": open\n\n", 8);
    }
    std::string out;
    {
      std::unique_lock lock(state.mutex);
      Inbox& box = inbox_of(state, account);
      // Gives the mutex up while waiting, so other requests go on. It returns early when the
      // service stops, the streams are ended or an event is logged, otherwise after the tick.
      state.changed.wait_for(lock, kStreamTick, [&] { return state.stopping || box.generation != generation || box.last_seq() > after; });
      if (state.stopping || box.generation != generation) {
        lock.unlock();
        // Ends the stream in an orderly way; returning false would make httplib treat it as a
        // failure.
        sink.done();
        return true;
      }
      for (const auto& e : box.events)
        if (e.seq > after) {
          out += event_text(e);
          // Moved along with each event, so the next call neither repeats nor skips one.
          after = e.seq;
        }
    }
    // After a quiet tick nothing is sent; a connection that can no longer be written to ends the
    // stream here.
    if (out.empty()) return sink.is_writable();
    // Written after the lock is released, so a slow client does not hold up the rest of the
    // service.
    return sink.write(out.data(), out.size());
  });
}

}  // namespace

void add_notification_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  auto serve = [&state](CallerFn fn) { return serve_authorized(state, std::move(fn)); };
  // Registered without serve_authorized because the stream takes the lock and authorizes by
  // itself; it must not hold the lock for as long as it is open.
  server.Get("/v1/notifications/stream", [&state](const httplib::Request& req, httplib::Response& res) { stream(state, req, res); });
  server.Get("/v1/notifications/unread", serve([&state](const httplib::Request&, const Principal& who) { return unread(state, who); }));
  server.Get("/v1/notifications", serve([&state](const httplib::Request& req, const Principal& who) { return list(state, req, who); }));
  server.Post("/v1/notifications/read-all", serve([&state](const httplib::Request& req, const Principal& who) { return change_all(state, req, who, false); }));
  server.Post("/v1/notifications/archive-all", serve([&state](const httplib::Request& req, const Principal& who) { return change_all(state, req, who, true); }));
  // The token replaces sign-in here, so the handler takes the lock itself and writes the response
  // after letting it go.
  server.Post("/v1/notifications/unsubscribe", [&state](const httplib::Request& req, httplib::Response& res) {
    Reply r;
    {
      std::lock_guard lock(state.mutex);
      r = unsubscribe(state, req);
    }
    res.status = r.status;
    res.set_content(r.body, r.content_type.c_str());
  });
  // The id is one path segment with another after it, so "read-all" and "archive-all" above do not
  // match these patterns.
  server.Post(R"(/v1/notifications/([^/]+)/read)", serve([&state](const httplib::Request& req, const Principal& who) { return change_one(state, req, who, false); }));
  server.Post(R"(/v1/notifications/([^/]+)/archive)", serve([&state](const httplib::Request& req, const Principal& who) { return change_one(state, req, who, true); }));
  // A user who never changed anything gets the defaults, since inbox_of fills them in.
  server.Get("/v1/notification-preferences", serve([&state](const httplib::Request&, const Principal& who) { return json_reply(200, settings_json(inbox_of(state, who.account))); }));
  server.Put("/v1/notification-preferences", serve([&state](const httplib::Request& req, const Principal& who) { return put_settings(state, req, who); }));
  server.Get(R"(/v1/organizations/([^/]+)/broadcasts)", serve([&state](const httplib::Request& req, const Principal& who) { return list_broadcasts(state, req, who); }));
  server.Post(R"(/v1/organizations/([^/]+)/broadcasts)", serve([&state](const httplib::Request& req, const Principal& who) { return send_broadcast(state, req, who); }));
  server.Post(R"(/v1/organizations/([^/]+)/broadcasts/([^/]+)/end)", serve([&state](const httplib::Request& req, const Principal& who) { return end_broadcast(state, req, who); }));
}

namespace {

// One notification from a control body, also logged as a "notification"
// stream event; answers {id}.
json::Json add_notification(State& st, const AccountId& account, const json::Json& b) {
  StoredNotification n;
  // A test may fix the id to refer to it later; otherwise a new one is made.
  n.id = body_text(b, "id").empty() ? NodeId().to_string() : body_text(b, "id");
  n.event = body_text(b, "event");
  // Without a type the event's name serves as the type.
  n.type = body_text(b, "type").empty() ? n.event : body_text(b, "type");
  n.organization = body_text(b, "organizationId");
  n.namespace_id = body_text(b, "namespaceId");
  auto at = time::parse_rfc3339(body_text(b, "createdAt"));
  // A createdAt that is missing or cannot be read becomes the present time rather than an error.
  n.created_ms = at ? *at : st.now();
  n.read = b.value("read", false);
  // Data that is not an object is passed over without a refusal.
  if (b.contains("data") && b["data"].is_object()) n.data = b["data"];
  inbox_of(st, account).items.push_back(n);
  // The stream event names the notification but leaves out its data, which a client gets from the
  // list.
  json::Json event{{"id", n.id}, {"type", n.type}, {"event", n.event}};
  event["organizationId"] = n.organization.empty() ? json::Json(nullptr) : json::Json(n.organization);
  log_event(st, account, "notification", event.dump());
  return json::Json{{"id", n.id}};
}

}  // namespace

// /__control/notifications…: page tests add notifications (each also logged
// as a "notification" stream event), log raw stream events, end the open
// streams, refuse the next stream requests, set preferences and locked
// channels, make unsubscribe tokens and take announcements away.
//   POST notifications {accountId, event, type?, organizationId?, namespaceId?, data?, read?, createdAt?, id?, copies?}
//        -> {id}: the last of `copies` (default 1) alike notifications, each with an id of its own
//   POST notifications/event {accountId, event, data}: data as text, or JSON written out
//   POST notifications/end {accountId}
//   POST notifications/refuse {accountId, status?=429, retryAfter?, times?=1}
//   POST notifications/settings {accountId, types: [{type, inApp, email, push, locked}]}
//   POST notifications/unsubscribe-token {accountId, type} -> {token}
//   POST notifications/can-send {organizationId, canSend}
void add_notification_controls(httplib::Server& server, State& state) {
  // Wraps a control function: it runs under the lock with the parsed body, and what it returns is
  // sent as JSON. fn is captured by value because the handlers outlive this function.
  auto post = [&server, &state](const std::string& name, std::function<json::Json(State&, const json::Json&)> fn) {
    server.Post("/__control/" + name, [&state, fn](const httplib::Request& req, httplib::Response& res) {
      auto body = json_body(req);
      json::Json out;
      // Covers a bad body, the exceptions thrown below and the JSON library's type errors, so they
      // all become a 400 with the reason in "detail". The lock ends with the block, before the
      // response is written.
      try {
        if (!body) throw std::invalid_argument("body");
        std::lock_guard lock(state.mutex);
        out = fn(state, *body);
      } catch (const std::exception& e) {
        res.status = 400;
        res.set_content(json::Json{{"code", "bad_request"}, {"detail", e.what()}}.dump(), "application/json");
        return;
      }
      res.set_content(out.dump(), "application/json");
    });
  };
  // Throws instead of returning a refusal, since the wrapper above turns exceptions into 400.
  auto account_of = [](const json::Json& b) {
    auto id = AccountId::from_str(body_text(b, "accountId"));
    if (!id) throw std::invalid_argument("missing or malformed accountId");
    return *id;
  };
  post("notifications", [account_of](State& st, const json::Json& b) {
    const int copies = b.value("copies", 1);
    // A given id is allowed for a single copy alone, because several notifications with one id
    // would leave find_item reaching just the first.
    if (copies < 1 || copies > 1000 || (copies > 1 && !body_text(b, "id").empty())) throw std::invalid_argument("copies");
    json::Json last;
    for (int i = 0; i < copies; ++i) last = add_notification(st, account_of(b), b);
    return last;
  });
  post("notifications/event", [account_of](State& st, const json::Json& b) {
    auto data = b.find("data");
    // Text goes through unchanged, other JSON is written out, so the number 5 becomes "5", and
    // missing data becomes empty text.
    std::string text = data == b.end() ? std::string() : data->is_string() ? data->get<std::string>() : data->dump();
    log_event(st, account_of(b), body_text(b, "event"), text);
    return json::Json::object();
  });
  post("notifications/end", [account_of](State& st, const json::Json& b) {
    // Open streams remember the earlier number and end; a stream opened afterwards takes the new
    // number and stays open.
    ++inbox_of(st, account_of(b)).generation;
    // Wakes the streams so that they end at once and not after the tick.
    st.changed.notify_all();
    return json::Json::object();
  });
  post("notifications/refuse", [account_of](State& st, const json::Json& b) {
    PathFault f;
    f.account = account_of(b);
    f.method = "GET";
    f.path = "/v1/notifications/stream";
    f.status = b.value("status", 429);
    f.times = b.value("times", 1);
    f.body = json::Json{{"code", f.status == 429 ? "rate_limited" : "unavailable"}};
    // Header values are text: the number 30 is written out as "30", and a string is taken as it
    // is.
    if (b.contains("retryAfter")) f.headers["Retry-After"] = b["retryAfter"].is_string() ? b["retryAfter"].get<std::string>() : b["retryAfter"].dump();
    st.page.path_faults.push_back(std::move(f));
    return json::Json::object();
  });
  post("notifications/settings", [account_of](State& st, const json::Json& b) {
    std::vector<TypeSetting> next;
    // Replaces the whole list, so types not named here become unknown to put_settings. A missing
    // "types" or "type" throws and gives 400; channels left out are on.
    for (const auto& t : b.at("types")) {
      TypeSetting s{t.at("type").get<std::string>(), t.value("inApp", true), t.value("email", true), t.value("push", true),
                    t.value("locked", std::vector<std::string>{})};
      next.push_back(std::move(s));
    }
    inbox_of(st, account_of(b)).settings = std::move(next);
    return json::Json::object();
  });
  post("notifications/unsubscribe-token", [account_of](State& st, const json::Json& b) {
    std::string token = random_token("un_");
    // unsubscribe looks this entry up and erases it, which is why each token works once.
    st.notifications.unsubscribe[token] = {account_of(b), body_text(b, "type")};
    return json::Json{{"token", token}};
  });
  post("notifications/can-send", [](State& st, const json::Json& b) {
    // Stored the other way round, as a refusal. A body without canSend counts as true and so
    // allows sending again.
    st.notifications.cannot_send[body_text(b, "organizationId")] = !b.value("canSend", true);
    return json::Json::object();
  });
}

}  // namespace drive::fake
