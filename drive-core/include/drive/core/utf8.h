// UTF-8 checks and cuts: whether bytes are well-formed, cutting text to a
// byte budget without splitting a character, and a readable form of bytes
// that are not UTF-8. Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace drive {

// The longest prefix of `text` of at most `max_bytes` bytes that does not end
// inside a multi-byte sequence. Bytes that are not UTF-8 count as characters
// of their own.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values past U+10FFFF).
bool is_utf8(std::string_view text);

// The text with every byte that is not part of a well-formed character
// written as "\x{hh}" (two lower-case hex digits); well-formed text is
// returned unchanged. For showing a name that is not UTF-8.
std::string utf8_escaped(std::string_view text);

// `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace drive
