// The script the shell places in the top frame of the window at document
// start: a click on a link meant for a new window ("_blank", or with Ctrl
// or Shift held) to an http, https, mailto or tel address becomes a call of
// "plugin:opener|open_url" on the command channel (POST
// "ipc://localhost/{name}", the arguments as the JSON body). Other clicks
// are left to the webview, whose navigation rule still applies.
#pragma once

#include <string_view>

namespace drive::context {

std::string_view link_click_script();

}  // namespace drive::context
