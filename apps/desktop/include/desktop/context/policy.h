// The page's content security policy: the configured text, built from the
// three service addresses, and the header a served page carries, with the
// script hashes of the embedded assets merged in. Pure; any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "desktop/context/asset_table.h"

namespace drive::context {

// The three address settings, each an origin ("https://host[:port]", no
// path). Build settings of the program and of the page; nothing at run time
// changes them.
struct Addresses {
  std::string api;      // connections
  std::string gateway;  // images, connections, media, frames, form posts
  std::string editor;   // frames, form posts
};

// The configured policy: fourteen directives joined by "; ". "connect-src"
// admits the command channel as "ipc:" only. "frame-src" lists the gateway
// after the editor: an archive download posts a form into a hidden frame,
// and that frame's navigation to the gateway must be admitted too.
std::string policy_text(const Addresses& addresses);

// The "Content-Security-Policy" value for the served page `key`: `policy`
// with "script-src" (created when absent, "'self'" added when missing)
// extended by the shell-wide script hashes, then the page's own inline
// script hashes. Unchanged when there are no hashes.
std::string policy_header(std::string_view policy, const AssetTable& assets, std::string_view key);

}  // namespace drive::context
