// Reads that keep going until the bytes asked for are in or the file ends.
// Internal to the file chunker. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drive/core/result.h"

namespace drive::chunker {

// Fills `buf` from `fd` at `offset` (pread) or at its offset (read, when
// offset is null). Returns the bytes read, fewer only at the end; a failed
// read is Error::Io.
Result<std::size_t> read_full(int fd, std::uint8_t* buf, std::size_t len, const std::uint64_t* offset);

}  // namespace drive::chunker
