/*
 * Turns the page's session commands into SessionManager calls and their results into JSON replies.
 * A table row names a command, where it runs and its handler. Handlers that take arguments read
 * them first and reject before touching the session if that failed. Commands that begin or end a
 * session then run the context's optional `started` or `ended` step, once the manager has done its
 * part.
 */
#include "desktop/session/session_commands.h"

namespace drive::desktop::commands {
namespace {

// The reply of the two token commands.
Reply token_reply(const SessionManager& session, const Result<std::string>& token) {
  if (token) return Reply::resolve(*token);
  // Being signed out is an answer here, not a failure, and the page sees it as null.
  if (token.error().is(ErrorKind::SignedOut)) return Reply::resolve(nullptr);
  // After other failures, such as being offline, the last known access token is returned even if
  // it has expired; it is empty when only a refresh token is held.
  auto last = session.current();
  return Reply::resolve(last ? json::Json(*last) : json::Json(nullptr));
}

}  // namespace

const CommandRows<SessionCommands>& session_rows() {
  using Context = SessionCommands;
  static const CommandRows<Context> rows = {
      {"session_has", Runs::Pool, [](const Context& c, Args&) { return Reply::resolve(c.session->retry_locked()); }},
      {"session_wipe", Runs::Main,
       [](const Context& c, Args&) {
         auto marker = WipeMarker::load(c.session->data_dir());
         if (!marker) return Reply::resolve(nullptr);
         return Reply::resolve(std::string(to_string(marker->stage)));
       }},
      {"session_store", Runs::Main,
       [](const Context& c, Args& a) {
         auto web = a.need<WebSession>("session");
         if (a.failed()) return a.rejection();
         Status stored = c.session->store(*web);
         if (!stored) return Reply::reject(stored.error().to_string());
         if (c.started) c.started();
         return Reply::resolve(nullptr);
       }},
      {"session_adopt", Runs::Pool,
       [](const Context& c, Args& a) {
         auto token = a.need<std::string>("refreshToken");
         if (a.failed()) return a.rejection();
         const bool adopted = c.session->adopt(*token);
         if (adopted && c.started) c.started();
         return Reply::resolve(adopted);
       }},
      {"session_token", Runs::Pool,
       [](const Context& c, Args&) { return token_reply(*c.session, c.session->access_token()); }},
      {"session_refresh", Runs::Pool,
       [](const Context& c, Args& a) {
         auto stale = a.maybe<std::string>("stale");
         if (a.failed()) return a.rejection();
         // A missing or null `stale` becomes an empty string, so a token that is still fresh is
         // handed back without a request.
         return token_reply(*c.session, c.session->refresh(stale.value_or("")));
       }},
      {"session_clear", Runs::Pool,
       [](const Context& c, Args&) {
         c.session->clear();
         if (c.ended) c.ended();
         return Reply::resolve(nullptr);
       }},
  };
  return rows;
}

}  // namespace drive::desktop::commands
