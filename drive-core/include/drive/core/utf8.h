// Cutting UTF-8 text to a byte budget without splitting a character. Pure;
// any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace drive {

// The longest prefix of `text` of at most `max_bytes` bytes that does not end
// inside a multi-byte sequence. Bytes that are not UTF-8 count as characters
// of their own.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace drive
