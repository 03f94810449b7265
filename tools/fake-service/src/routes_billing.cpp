// An organization's subscription and its invoices. Plans are "team" and
// "business", seats 1 to 300 and at least the members; only an owner or a
// "billing" member changes the subscription (403 "billing_role_required");
// every change adds a paid invoice.
#include <algorithm>
#include <mutex>

#include "account_routes.h"
#include "drive/core/time.h"
#include "org_util.h"
#include "routes.h"

namespace drive::fake {

namespace {

using BillingFn = std::function<Reply(State&, const httplib::Request&, const Membership&)>;

// Runs `fn` for a member of the path's organization, under the state lock.
httplib::Server::Handler for_member(State& state, BillingFn fn) {
  // Checks membership only; a handler that needs a paying role calls pays itself. The handler
  // keeps a reference to `state`, which must outlive the server's routes.
  return serve_authorized(state, [&state, fn = std::move(fn)](const httplib::Request& req, const Principal& who) {
    auto ms = membership(state, req, who);
    return ms ? fn(state, req, *ms) : refusal_reply(ms.refusal());
  });
}

// Price of one seat in cents. Anything but "business" is charged as the team plan, so a new plan
// needs a case here as well as in wanted_plan.
std::int64_t seat_price(const std::string& plan) {
  return plan == "business" ? AccountSettings::kBusinessSeatPriceCents : AccountSettings::kSeatPriceCents;
}

json::Json billing_body(State& state, const Membership& ms) {
  const Subscription& sub = state.settings.subscriptions[ms.id];
  // The amount is in cents, seats times the price of one. "renewsAt" is worked out from the
  // present moment on each call, 30 days ahead: 2,592,000,000 ms, more than a 32-bit int holds,
  // hence the LL. "status" stays "active" even when a cancellation is pending.
  return json::Json{{"planId", sub.plan},
                    {"seats", {{"used", ms.org->members.size()}, {"limit", sub.seats}}},
                    {"usage", {{"bytes", 0}, {"limit", OrgModel::kPlanMaxBytes}}},
                    {"subscription",
                     {{"status", "active"},
                      {"cancelAtPeriodEnd", sub.cancel_at_period_end},
                      {"amount", seat_price(sub.plan) * sub.seats},
                      {"currency", "USD"},
                      {"renewsAt", time::rfc3339(state.now() + 30LL * 24 * 3600 * 1000)}}}};
}

// Guards the handlers that preview or change the subscription or open the portal. They call it
// first, so a member without the role learns nothing about the rest of the request.
Outcome<Done> pays(const Membership& ms) {
  if (ms.me->role != "owner" && ms.me->role != "billing") return refuse(403, "billing_role_required", "owner or billing only");
  return Done{};
}

// The plan and seats a preview or change asks for, checked.
Outcome<std::pair<std::string, int>> wanted_plan(const httplib::Request& req, const Membership& ms) {
  auto body = json_body(req);
  if (!body) return body.refusal();
  std::string plan = body_text(*body, "planId");
  if (plan != "team" && plan != "business") return refuse(400, "plan_invalid", "team or business");
  auto seats = body->find("seats");
  if (seats == body->end() || !seats->is_number_integer()) return refuse(400, "validation_failed", "seats is a whole number");
  int n = seats->get<int>();
  // The range is checked before the cast below, so a negative number cannot turn into a huge
  // unsigned one and pass as enough seats.
  if (n < 1 || n > 300) return refuse(400, "seats_invalid", "1 to 300 seats");
  // Equal is enough: with 5 members, 5 seats pass and 4 are refused with 409.
  if (static_cast<std::size_t>(n) < ms.org->members.size()) return refuse(409, "seats_below_members", "fewer seats than members");
  return std::pair{plan, n};
}

// Runs the same checks as change_plan, in the same order, so a request refused there for its role,
// plan or seats is refused here too. The stored plan is left alone.
Reply preview(State& state, const httplib::Request& req, const Membership& ms) {
  if (auto ok = pays(ms); !ok) return refusal_reply(ok.refusal());
  auto want = wanted_plan(req, ms);
  if (!want) return refusal_reply(want.refusal());
  const Subscription& sub = state.settings.subscriptions[ms.id];
  std::int64_t next = seat_price(want->first) * want->second;
  // Half of the price increase is due now, and a cheaper plan owes nothing. Going from 10000 to
  // 13001 cents gives 3001 / 2 = 1500, the odd cent being dropped; going from 13001 to 10000 gives
  // 0.
  std::int64_t now_due = std::max<std::int64_t>(0, next - seat_price(sub.plan) * sub.seats) / 2;
  return json_reply(200, json::Json{{"planId", want->first}, {"seats", want->second}, {"amountDue", now_due},
                                    {"nextAmount", next}, {"currency", "USD"}});
}

Reply change_plan(State& state, const httplib::Request& req, const Membership& ms) {
  if (auto ok = pays(ms); !ok) return refusal_reply(ok.refusal());
  auto want = wanted_plan(req, ms);
  if (!want) return refusal_reply(want.refusal());
  Subscription& sub = state.settings.subscriptions[ms.id];
  // Plan and seats are stored before the invoice is made, because its amount and the answered body
  // are computed from `sub`.
  sub.plan = want->first;
  sub.seats = want->second;
  // Changing the plan also withdraws a pending cancellation.
  sub.cancel_at_period_end = false;
  // Numbers follow the count of invoices: the first is INV-1001, and with two already there the
  // next is INV-1003. This stays unique as long as invoices are only appended.
  std::string number = "INV-" + std::to_string(1001 + sub.invoices.size());
  sub.invoices.push_back(Invoice{NodeId().to_string(), number, seat_price(sub.plan) * sub.seats, state.now()});
  return json_reply(200, billing_body(state, ms));
}

// Shared by cancel and resume. It only turns the flag; plan, seats and invoices stay as they are.
Reply set_cancel(State& state, const Membership& ms, bool cancel) {
  if (auto ok = pays(ms); !ok) return refusal_reply(ok.refusal());
  Subscription& sub = state.settings.subscriptions[ms.id];
  // Asking for the state it is already in is a conflict, and the code names that state: a second
  // cancel gets "subscription_canceled", a resume with nothing pending "subscription_active".
  if (sub.cancel_at_period_end == cancel)
    return refusal_reply(refuse(409, cancel ? "subscription_canceled" : "subscription_active", "nothing to change"));
  sub.cancel_at_period_end = cancel;
  return json_reply(200, billing_body(state, ms));
}

json::Json invoice_body(const Invoice& i) {
  return json::Json{{"id", i.id}, {"number", i.number}, {"amount", i.amount}, {"currency", "USD"},
                    {"status", "paid"}, {"issuedAt", time::rfc3339(i.issued_ms)}};
}

Reply invoices(State& state, const httplib::Request&, const Membership& ms) {
  json::Json items = json::Json::array();
  const auto& list = state.settings.subscriptions[ms.id].invoices;
  // change_plan appends, so walking backwards lists the newest invoice first.
  for (auto it = list.rbegin(); it != list.rend(); ++it) items.push_back(invoice_body(*it));
  return json_reply(200, json::Json{{"items", std::move(items)}});
}

Reply invoice_pdf(State& state, const httplib::Request& req, const Membership& ms) {
  const auto& list = state.settings.subscriptions[ms.id].invoices;
  // Searches only this organization's invoices, so the id of another organization's invoice gets
  // the same 404 as an unknown one.
  auto it = std::find_if(list.begin(), list.end(), [&](const Invoice& i) { return i.id == std::string(req.matches[2]); });
  if (it == list.end()) return refusal_reply(refuse(404, "not_found", "no such invoice"));
  Reply r;
  r.status = 200;
  r.content_type = "application/pdf";
  // Just the PDF header, a comment line carrying the invoice number and the end marker; there are
  // no page objects in it.
  r.body = "%PDF-1.4\n% " + it->number + "\n%%EOF\n";
  return r;
}

// Reading needs no paying role: this and the two invoice handlers answer any member.
Reply billing(State& state, const httplib::Request&, const Membership& ms) { return json_reply(200, billing_body(state, ms)); }

Reply cancel(State& state, const httplib::Request&, const Membership& ms) { return set_cancel(state, ms, true); }

Reply resume(State& state, const httplib::Request&, const Membership& ms) { return set_cancel(state, ms, false); }

// The organization's billing portal, a page of this service.
Reply portal(State& state, const httplib::Request&, const Membership& ms) {
  if (auto ok = pays(ms); !ok) return refusal_reply(ok.refusal());
  return json_reply(200, json::Json{{"url", state.base_url + "/billing-portal/" + ms.id.to_string()}});
}

}  // namespace

void add_billing_routes(httplib::Server& server, State& state) {
  const std::string org = kOrg;
  server.Get(org + "/billing", for_member(state, billing));
  server.Get(org + "/invoices", for_member(state, invoices));
  // The organization is the first capture of the path, so invoice_pdf finds the invoice id in
  // matches[2].
  server.Get(org + R"(/invoices/([^/]+)/pdf)", for_member(state, invoice_pdf));
  server.Post(org + "/subscription/preview", for_member(state, preview));
  server.Patch(org + "/subscription", for_member(state, change_plan));
  server.Post(org + "/subscription/cancel", for_member(state, cancel));
  server.Post(org + "/subscription/resume", for_member(state, resume));
  server.Post(org + "/subscription/portal", for_member(state, portal));
}

}  // namespace drive::fake
