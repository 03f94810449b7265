// The bodies of the page's session commands. Each takes the command's JSON
// arguments (an object; null counts as no arguments) and gives the reply the
// page gets: the JSON value the call resolves with, or the text it is
// rejected with. A missing or unreadable argument rejects the call with an
// argument error naming the command and the argument. The shell's command
// table registers them and adds the sync manager's steps after them
// (SyncManager::start after "session_store" and a true "session_adopt";
// stop and domain removal after "session_clear").
//
// Threads, as the command table runs them: "session_store" and
// "session_wipe" on the main thread (short keyring and file work);
// "session_has" (it may re-read a keyring that is slow to answer),
// "session_adopt", "session_token", "session_refresh" and "session_clear" on
// a blocking worker (they may talk to the API server).
#pragma once

#include <string>

#include "desktop/commands/command.h"
#include "desktop/session/session_manager.h"
#include "drive/core/json.h"

namespace drive::desktop {

namespace commands {

// {"session": WebSession} → null; rejected with the Error's text.
Reply session_store(SessionManager& session, const json::Json& args);
// → bool: a session is present.
Reply session_has(SessionManager& session, const json::Json& args);
// → the wipe marker's stage, or null without a readable marker.
Reply session_wipe(SessionManager& session, const json::Json& args);
// {"refreshToken": text} → bool: adopted and renewed.
Reply session_adopt(SessionManager& session, const json::Json& args);
// → the access token; null when signed out; on another failure the last
// known token (maybe empty or expired), or null.
Reply session_token(SessionManager& session, const json::Json& args);
// {"stale": optional text} → as "session_token", after a renewal for
// the stale token (absent or null: "").
Reply session_refresh(SessionManager& session, const json::Json& args);
// The first step of "session_clear": ends the session → null.
Reply session_clear(SessionManager& session, const json::Json& args);

}  // namespace commands
}  // namespace drive::desktop
