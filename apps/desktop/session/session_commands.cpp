#include "desktop/session/session_commands.h"

namespace drive::desktop::commands {
namespace {

// The reply of the two token commands.
Reply token_reply(const SessionManager& session, const Result<std::string>& token) {
  if (token) return Reply::resolve(*token);
  if (token.error().is(ErrorKind::SignedOut)) return Reply::resolve(nullptr);
  auto last = session.current();
  return Reply::resolve(last ? json::Json(*last) : json::Json(nullptr));
}

}  // namespace

Reply session_store(SessionManager& session, const json::Json& args) {
  auto web = argument<WebSession>(args, "session_store", "session", true);
  if (web.rejection) return Reply::reject(*web.rejection);
  Status stored = session.store(*web.value);
  if (!stored) return Reply::reject(stored.error().to_string());
  return Reply::resolve(nullptr);
}

Reply session_has(SessionManager& session, const json::Json&) { return Reply::resolve(session.retry_locked()); }

Reply session_wipe(SessionManager& session, const json::Json&) {
  auto marker = WipeMarker::load(session.data_dir());
  if (!marker) return Reply::resolve(nullptr);
  return Reply::resolve(std::string(to_string(marker->stage)));
}

Reply session_adopt(SessionManager& session, const json::Json& args) {
  auto token = argument<std::string>(args, "session_adopt", "refreshToken", true);
  if (token.rejection) return Reply::reject(*token.rejection);
  return Reply::resolve(session.adopt(*token.value));
}

Reply session_token(SessionManager& session, const json::Json&) {
  return token_reply(session, session.access_token());
}

Reply session_refresh(SessionManager& session, const json::Json& args) {
  auto stale = argument<std::string>(args, "session_refresh", "stale", false);
  if (stale.rejection) return Reply::reject(*stale.rejection);
  return token_reply(session, session.refresh(stale.value.value_or("")));
}

Reply session_clear(SessionManager& session, const json::Json&) {
  session.clear();
  return Reply::resolve(nullptr);
}

}  // namespace drive::desktop::commands
