// The content type of a served asset: what its first bytes show (a file
// signature), else what its name's ending says. Pure; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace drive::context {

// The type a file signature names, or empty when none is recognised: HTML
// documents, WebAssembly modules, WOFF and WOFF2 fonts, TrueType fonts and
// PNG images.
std::string_view sniff(std::span<const std::uint8_t> bytes);

// The type of an asset requested as `name` (the request's name, not the key
// served) with content `bytes`: the sniffed type unless the name ends in
// ".svg", else by the name's ending ("text/html" for any unknown one).
std::string_view content_type(std::string_view name, std::span<const std::uint8_t> bytes);

}  // namespace drive::context
