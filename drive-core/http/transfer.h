// One exchange set up on a libcurl easy handle, and what it came to: shared
// by the blocking `Client::send` and the held set of `Client::hold_many`.
// Private to the http area; one thread at a time.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>

#include "drive/http/client.h"

namespace drive::http {

class Transfer {
 public:
  struct State;

  // Sets `h` up for `exchange`, which must outlive the transfer. A header
  // that HTTP does not allow fails before anything is sent.
  static Result<std::unique_ptr<Transfer>> prepare(const Exchange& exchange, CURL* h,
                                                   std::optional<std::chrono::milliseconds> client_timeout);
  explicit Transfer(std::unique_ptr<State> state);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // The longest wait for socket events before this transfer must be looked
  // at again, given libcurl's next timer (`curl_ms`, -1 for none): a second
  // with an idle limit or an interruption check, and no later than the end
  // of the connect limit while the connection is not up. The limit (10 s to
  // make or reuse a connection, TLS included) is kept here rather than by
  // libcurl, whose connect timer stays armed after the connection is up
  // and would wake a held long poll for nothing.
  long wait_ms(long curl_ms) const;
  // The connection is still not up at the end of the connect limit: the
  // transfer is to end (with CURLE_OPERATION_TIMEDOUT for `finish`).
  bool connect_overdue();
  // The exchange was ended by its cancel.
  void cancelled();
  // After a transfer that ended with `code`: whether it is to run once more
  // on a fresh connection (a reused one died before any answer and the body
  // rewound); the handle is then set up for it, within what is left of the
  // exchange's time-out.
  bool resend(CURLcode code);
  // The response, or the error of a transfer that ended with `code`; the
  // handle no longer points into this transfer afterwards.
  Result<Response> finish(CURLcode code);

 private:
  std::unique_ptr<State> state_;
};

}  // namespace drive::http
