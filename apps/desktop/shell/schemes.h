// The two custom schemes of the window's web context, both registered
// secure and CORS-enabled: the asset scheme, answered from the application
// context's embedded assets (`AppContext::serve`: status, headers, bytes),
// and "ipc", the command channel (POST ipc://localhost/{name}; an OPTIONS
// preflight is answered at once). Main thread, before the web view loads.
#pragma once

#include <webkit2/webkit2.h>

#include "desktop/shell/channel.h"

namespace drive::shell {

class Shell;

// `shell` and `channel` outlive the web context.
void register_schemes(WebKitWebContext* web, Shell& shell, Channel& channel);

}  // namespace drive::shell
