#include "desktop/session/session_commands.h"

namespace drive::desktop::commands {
namespace {

// One argument read from the arguments object: the value, or the rejection.
template <class T>
struct Arg {
  std::optional<T> value;
  std::optional<std::string> rejection;
};

// Missing or null: no value, and a rejection when `required`.
template <class T>
Arg<T> argument(const json::Json& args, const char* command, const char* key, bool required) {
  const std::string named = std::string("command ") + command;
  if (!args.is_null() && !args.is_object()) return {std::nullopt, named + ": the arguments are not an object"};
  const json::Json* v = nullptr;
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) v = &*it;
  }
  if (v == nullptr || v->is_null()) {
    if (!required) return {};
    return {std::nullopt, named + " is missing the required argument \"" + key + "\""};
  }
  auto read = json::guard([&] { return json::get<T>(*v); });
  if (!read) return {std::nullopt, named + ": invalid argument \"" + key + "\": " + read.error().text()};
  return {std::move(read).value(), std::nullopt};
}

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
