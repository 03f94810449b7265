// The engine's rules on local item names: which names may stand as one
// component of a relative path (valid_name, the core's rule, named here too)
// and which are never synced (ignored). Pure functions on bytes; callable from
// any thread.
#pragma once

#include <string>
#include <string_view>

#include "drive/core/item_name.h"
#include "drive/core/utf8.h"

namespace drive::disk {

// Prefix of every temporary file the engine writes into a drive folder.
inline constexpr std::string_view kTempPrefix = ".ulodrive-";
inline constexpr std::string_view kTempSuffix = ".tmp";

// The one name rule and the quoting of error texts, shared with the planner
// from the core.
using drive::quoted;
using drive::valid_name;

// The names never synced: the engine's temporary files, desktop litter and
// office lock files. Exact and case-sensitive; applies to one name, never a
// path.
bool ignored(std::string_view name);

// Exactly ".ulodrive-" + a hyphenated lowercase UUID + ".tmp": the names the
// engine itself gives temporary files, and the only ones it ever deletes on
// its own.
bool is_engine_temp(std::string_view name);

// The UTF-8 check of the core, named here too.
using drive::is_utf8;

}  // namespace drive::disk
