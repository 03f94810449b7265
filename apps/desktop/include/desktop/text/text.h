// The helpers of every display text: placeholder filling, byte counts in
// units of powers of 1024, and bidirectional isolation of inserted names.
// Pure; any thread; never fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drive::text {

using Values = std::vector<std::pair<std::string, std::string>>;

// For each pair in order, every "{key}" of the current text becomes the
// value; a value is not searched again for its own key, but the later pairs
// search it. Exact bytes, no escapes.
std::string fill(std::string_view template_text, const Values& values);

// "1023 B", "1.5 KB", "1024 KB" (the unit is chosen before rounding),
// up to "PB"; counts below 1 give "0 B".
std::string size(std::int64_t bytes);

// FIRST STRONG ISOLATE, the text without embedding, override and isolate
// controls, POP DIRECTIONAL ISOLATE.
std::string isolate(std::string_view text);

}  // namespace drive::text
