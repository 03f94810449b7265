// A server handler for a route whose caller must be signed in: takes the
// state lock, authorizes the request and runs `fn` with the caller; a
// refused caller gets the refusal.
#pragma once

#include <functional>
#include <mutex>

#include <httplib.h>

#include "http_util.h"

namespace drive::fake {

using CallerFn = std::function<Reply(const httplib::Request&, const Principal&)>;

inline httplib::Server::Handler serve_authorized(State& state, CallerFn fn) {
  return [&state, fn = std::move(fn)](const httplib::Request& req, httplib::Response& res) {
    Reply r;
    {
      std::lock_guard lock(state.mutex);
      auto who = authorize(state, req);
      r = who ? fn(req, *who) : refusal_reply(who.refusal());
    }
    res.status = r.status;
    if (!r.content_type.empty()) res.set_content(r.body, r.content_type.c_str());
  };
}

}  // namespace drive::fake
