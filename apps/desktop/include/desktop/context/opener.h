// The URL opener: its scope check and the "plugin:opener|open_url" command,
// which hands an admitted URL to the desktop's "xdg-open" (the URL as its
// one argument, no shell; the child is reaped in the background).
// Called on the shell's main thread; returns at once.
#pragma once

#include <string_view>

#include "desktop/context/capability_table.h"
#include "desktop/commands/command.h"

namespace drive::context {

// True when no deny entry's "url" glob accepts `url` and an allow entry's
// does, with no application named (no entry of the table names one).
bool opener_allows(const PluginScope& scope, std::string_view url, bool names_app);

// "plugin:opener|open_url" with {"url": text, "with": optional text}:
// null once "xdg-open" started; rejected "Not allowed to open url {url}"
// (+ " with {with}") outside the scope, or with the failure to start it.
desktop::Reply open_url(const json::Json& args, const PluginScope& scope);

}  // namespace drive::context
