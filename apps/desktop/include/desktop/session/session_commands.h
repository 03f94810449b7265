// The page's session commands, as rows of the shell's command table. Each
// reads its arguments (an object; null counts as no arguments) and gives the
// reply the page gets: the JSON value the call resolves with, or the text it
// is rejected with. A missing or unreadable argument rejects the call with an
// argument error naming the command and the argument. The sync manager's
// steps come through the context: `started` after "session_store" and a true
// "session_adopt", `ended` after "session_clear".
//
// Threads: "session_store" and "session_wipe" on the main thread (short
// keyring and file work); "session_has" (it may re-read a keyring that is
// slow to answer), "session_adopt", "session_token", "session_refresh" and
// "session_clear" on a blocking worker (they may talk to the API server).
//
//   "session_store"   {"session": WebSession} → null; rejected with the
//                     Error's text.
//   "session_has"     → bool: a session is present.
//   "session_wipe"    → the wipe marker's stage, or null without a readable
//                     marker.
//   "session_adopt"   {"refreshToken": text} → bool: adopted and renewed.
//   "session_token"   → the access token; null when signed out; on another
//                     failure the last known token (maybe empty or expired),
//                     or null.
//   "session_refresh" {"stale": optional text} → as "session_token", after
//                     a renewal for the stale token (absent or null: "").
//   "session_clear"   ends the session → null.
#pragma once

#include <functional>
#include <memory>

#include "desktop/commands/command.h"
#include "desktop/session/session_manager.h"
#include "drive/core/json.h"

namespace drive::desktop {

namespace commands {

struct SessionCommands {
  std::shared_ptr<SessionManager> session;
  std::function<void()> started;  // may be empty
  std::function<void()> ended;    // may be empty
};

const CommandRows<SessionCommands>& session_rows();

}  // namespace commands
}  // namespace drive::desktop
