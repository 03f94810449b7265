// The chunker's input: a function that reads the next bytes of a stream.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "drive/core/result.h"

namespace drive::chunker {

// Reads up to `into.size()` bytes into `into` and returns how many it read;
// 0 means the end of the input (it is not called again after that). A
// failure is returned as an Error (normally Error::Io) and ends chunking.
using Reader = std::function<Result<std::size_t>(std::span<std::byte> into)>;

}  // namespace drive::chunker
