/*
 * Serves bytes from memory, and meters another reader: acquire grants a size, the inner reader
 * fills at most that much, and record reports what came.
 */
#include "drive/http/paced.h"

#include <algorithm>
#include <cstring>

namespace drive {

Result<std::size_t> SpanReader::read(std::span<char> buffer) {
  std::size_t n = std::min(buffer.size(), remaining());
  if (n > 0) std::memcpy(buffer.data(), bytes_.data() + position_, n);
  position_ += n;
  return n;
}

Result<std::size_t> Paced::read(std::span<char> buffer) {
  if (buffer.empty()) return std::size_t{0};
  DRIVE_ASSIGN(std::uint64_t granted, bandwidth_->acquire(name_, direction_, buffer.size()));
  // A grant below the buffer size gives a short read, not the end.
  DRIVE_ASSIGN(std::size_t count, inner_.read(buffer.first(static_cast<std::size_t>(granted))));
  bandwidth_->record(name_, direction_, count);
  return count;
}

}  // namespace drive
