// The two text helpers the alerts need from the page's labels: `fill`
// replaces each "{key}" of a template by its value, pair by pair in order
// (matches do not overlap; a value is not searched again for its own key,
// later pairs do search it); `isolate` strips the directional embedding,
// override and isolate characters and wraps the rest in U+2068 … U+2069.
// Pure; any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace drive::alerts {

using Values = std::vector<std::pair<std::string, std::string>>;

std::string fill(const std::string& text, const Values& values);
std::string isolate(const std::string& text);

}  // namespace drive::alerts
