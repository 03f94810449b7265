/*
 * Sessions and tokens live in two maps that these functions only add to; an entry's age is judged
 * on each lookup against the caller's `now`, so an expired entry stays stored but stops counting.
 */
#include "uploads.h"

#include "tokens.h"

namespace drive::fake {

UploadSessionId Uploads::open_session(const NamespaceId& ns, std::int64_t now) {
  UploadSessionId id;
  sessions_.emplace(id, Session{ns, now + kLifetimeMs});
  return id;
}

bool Uploads::session_valid(const UploadSessionId& id, const NamespaceId& ns, std::int64_t now) const {
  auto it = sessions_.find(id);
  // The end is exclusive: opened at 1000, a session holds through 3600999 and fails at 3601000.
  return it != sessions_.end() && it->second.ns == ns && now < it->second.expires_ms;
}

std::string Uploads::issue_token(const NamespaceId& ns, bool upload, std::int64_t now) {
  std::string token = random_token(upload ? "tu_" : "td_");
  tokens_.emplace(token, Transfer{ns, upload, now + kLifetimeMs});
  return token;
}

Outcome<Done> Uploads::check_token(std::string_view token, const NamespaceId& ns, bool upload,
                                   std::int64_t now) const {
  auto it = tokens_.find(token);
  // Tested before the direction, so another drive's download token gets 401, not 403.
  if (it == tokens_.end() || it->second.ns != ns || now >= it->second.expires_ms)
    return refuse(401, "invalid_transfer_token", "transfer token not valid for this drive");
  if (upload && !it->second.upload) return refuse(403, "forbidden", "download token cannot upload");
  return Done{};
}

}  // namespace drive::fake
