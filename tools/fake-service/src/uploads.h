// Upload sessions and transfer tokens. Every upload plan opens a session
// (quoted by the commit) and hands out an upload token; every manifest hands
// out a download token. Tokens are bound to one drive; an upload token also
// allows GET, a download token only GET. Both last an hour of service time.
//
// Not thread-safe: the service's state lock guards every call.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "drive/core/ids.h"
#include "outcome.h"

namespace drive::fake {

using UploadSessionId = BasicId<struct UploadSessionIdTag>;

class Uploads {
 public:
  static constexpr std::int64_t kLifetimeMs = 3600 * 1000;

  UploadSessionId open_session(const NamespaceId& ns, std::int64_t now);
  bool session_valid(const UploadSessionId& id, const NamespaceId& ns, std::int64_t now) const;
  std::string issue_token(const NamespaceId& ns, bool upload, std::int64_t now);
  // 401 "invalid_transfer_token" for an unknown, expired or other drive's
  // token; 403 "forbidden" for a download token used to upload.
  Outcome<Done> check_token(std::string_view token, const NamespaceId& ns, bool upload, std::int64_t now) const;

 private:
  friend struct StateAccess;
  struct Session {
    NamespaceId ns;
    std::int64_t expires_ms = 0;
  };
  struct Transfer {
    NamespaceId ns;
    bool upload = false;
    std::int64_t expires_ms = 0;
  };
  std::map<UploadSessionId, Session> sessions_;
  std::map<std::string, Transfer, std::less<>> tokens_;
};

}  // namespace drive::fake
