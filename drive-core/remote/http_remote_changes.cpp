// The change feed and its long poll.
#include <chrono>

#include "drive/remote/http_remote.h"
#include "drive/remote/api_frame.h"

namespace drive {

// Reads the change feed a page at a time and waits for news by long poll. The wait comes in two
// forms built on change_wait_request: wait_for_changes sends it through the exchange, while
// held_wait hands the finished request to the caller to send. The caller then gives the outcome to
// held_wait_answer, and after a 401 can start again with the fresh token it returns.
Result<ChangePage> HttpRemote::list_changes(const NamespaceId& ns, std::int64_t cursor,
                                           std::uint32_t limit) const {
  std::string path = "/v1/namespaces/" + ns.to_string() + "/changes?cursor=" +
                     std::to_string(cursor) + "&limit=" + std::to_string(limit);
  DRIVE_ASSIGN(Response response, exchange(Method::Get, path));
  return api::json<ChangePage>(std::move(response));
}

// The timeout is summed in 64 bits, as 4294967295 plus 60 would wrap to 59 in 32. The bearer
// header is added later, by the exchange or by held_wait.
Request HttpRemote::change_wait_request(const NamespaceId& ns, std::int64_t cursor,
                                        std::uint32_t timeout_seconds) const {
  std::string path = "/v1/namespaces/" + ns.to_string() + "/changes/wait?cursor=" +
                     std::to_string(cursor) + "&timeoutSeconds=" + std::to_string(timeout_seconds);
  Request r = Request::make(Method::Get, url(path));
  // The server may hold the request for timeout_seconds; leave a minute on top.
  r.timeout = std::chrono::seconds(static_cast<std::int64_t>(timeout_seconds) + 60);
  return r;
}

Result<ChangeWait> HttpRemote::wait_for_changes(const NamespaceId& ns, std::int64_t cursor,
                                               std::uint32_t timeout_seconds,
                                               const std::shared_ptr<Cancel>& cancel) const {
  DRIVE_ASSIGN(Response response, exchange([&]() -> Result<Request> {
                 Request r = change_wait_request(ns, cursor, timeout_seconds);
                 // Set inside the builder so that the resend after a refresh carries the same
                 // cancel handle.
                 r.cancel = cancel;
                 return r;
               }));
  return api::json<ChangeWait>(std::move(response));
}

Result<HttpRemote::HeldWait> HttpRemote::held_wait(const NamespaceId& ns, std::int64_t cursor,
                                                   std::uint32_t timeout_seconds,
                                                   std::optional<std::string> fresh_token) const {
  HeldWait wait;
  // Remembers that this token came from a refresh, so a second 401 ends in sign-out instead of
  // another refresh.
  wait.after_refresh = fresh_token.has_value();
  if (fresh_token) {
    wait.token = std::move(*fresh_token);
  } else {
    DRIVE_ASSIGN(wait.token, credentials_->access_token());
  }
  wait.request = change_wait_request(ns, cursor, timeout_seconds);
  wait.request.bearer(wait.token);
  return wait;
}

// The outcome is an error, a fresh token to pass to the next held_wait, or the parsed wait.
Result<HttpRemote::HeldAnswer> HttpRemote::held_wait_answer(const HeldWait& wait, Result<Response> answer) const {
  DRIVE_ASSIGN(Response response, std::move(answer));
  HeldAnswer out;
  if (response.status == 401) {
    DRIVE_ASSIGN(out.fresh_token, refused(response, wait.token, wait.after_refresh));
    return out;
  }
  DRIVE_ASSIGN(out.wait, api::json<ChangeWait>(std::move(response)));
  return out;
}

}  // namespace drive
