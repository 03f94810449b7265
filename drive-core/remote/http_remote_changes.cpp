// The change feed and its long poll.
#include <chrono>

#include "drive/remote/http_remote.h"
#include "drive/remote/api_frame.h"

namespace drive {

Result<ChangePage> HttpRemote::list_changes(const NamespaceId& ns, std::int64_t cursor,
                                           std::uint32_t limit) const {
  std::string path = "/v1/namespaces/" + ns.to_string() + "/changes?cursor=" +
                     std::to_string(cursor) + "&limit=" + std::to_string(limit);
  DRIVE_ASSIGN(Response response, exchange(Method::Get, path));
  return api::json<ChangePage>(std::move(response));
}

Result<ChangeWait> HttpRemote::wait_for_changes(const NamespaceId& ns, std::int64_t cursor,
                                               std::uint32_t timeout_seconds,
                                               const std::shared_ptr<Cancel>& cancel) const {
  std::string path = "/v1/namespaces/" + ns.to_string() + "/changes/wait?cursor=" +
                     std::to_string(cursor) + "&timeoutSeconds=" + std::to_string(timeout_seconds);
  // The server may hold the request for timeout_seconds; leave a minute on top.
  auto timeout = std::chrono::seconds(static_cast<std::int64_t>(timeout_seconds) + 60);
  DRIVE_ASSIGN(Response response, exchange([&]() -> Result<Request> {
                 Request r = Request::make(Method::Get, url(path));
                 r.timeout = timeout;
                 r.cancel = cancel;
                 return r;
               }));
  return api::json<ChangeWait>(std::move(response));
}

}  // namespace drive
