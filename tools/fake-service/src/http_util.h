// The HTTP edge of the service: how a route is registered (request counter,
// scripted faults, exceptions turned into 500), how answers and error
// bodies are written, and how requests are read (bearer token, integer
// query values, ids in the path, JSON bodies: the one body rule). Error bodies are
// {"code", "detail", "current"}, members left out when empty.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>

#include "drive/core/json.h"
#include "faults.h"
#include "outcome.h"
#include "state.h"

namespace drive::fake {

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::string location;  // a "Location" header when set
};

Reply json_reply(int status, const json::Json& body);
Reply refusal_reply(const Refusal& refusal);
Reply empty_reply(int status);

// A node goes out through the service's own writer.
Reply reply_or(const Outcome<ApiNode>& outcome, int status);
template <class T>
Reply reply_or(const Outcome<T>& outcome, int status) {
  if (!outcome) return refusal_reply(outcome.refusal());
  return json_reply(status, json::Json(outcome.value()));
}

struct Context {
  State& state;
  Faults& faults;
};

enum class Verb : std::uint8_t { Get, Post, Put, Patch, Delete };
using Handler = std::function<Reply(const httplib::Request&)>;

void route(httplib::Server& server, Context& ctx, Verb verb, const std::string& pattern, Endpoint endpoint,
           Handler handler);

// The bearer token of the "Authorization" header.
std::optional<std::string> bearer(const httplib::Request& req);
// The caller of an API request; the caller holds the state lock.
Outcome<Principal> authorize(State& state, const httplib::Request& req);

// A decimal query value; `fallback` when the key is missing (none: 400).
Outcome<std::int64_t> int_param(const httplib::Request& req, const std::string& key,
                                std::optional<std::int64_t> fallback);
Outcome<std::string> text_param(const httplib::Request& req, const std::string& key);

template <class Id>
Outcome<Id> path_id(const httplib::Request& req, std::size_t index) {
  auto id = Id::from_str(std::string(req.matches[index]));
  if (!id) return refuse(400, "bad_request", "malformed id in the path");
  return *id;
}

// The body as a JSON object. Clients leave out the body of a call with
// nothing to send, so an empty body reads as {}; anything else that is not
// an object is 400 "bad_request".
Outcome<json::Json> json_body(const httplib::Request& req);
// The text member `key` of a body; "" when absent or not text.
std::string body_text(const json::Json& body, const char* key);

// Reads the body as one record of type T; 400 "bad_request" when it does not read.
template <class T>
Outcome<T> read_body(const httplib::Request& req) {
  auto body = json_body(req);
  if (!body) return body.refusal();
  auto value = json::guard([&] { return json::get<T>(*body); });
  if (!value) return refuse(400, "bad_request", value.error().to_string());
  return std::move(*value);
}

}  // namespace drive::fake
