#include "window.h"

#include <algorithm>
#include <cstring>

namespace drive::chunker {

Window::Window(std::size_t max)
    : max_(max),
      cap_(max <= kLargeWindow ? 3 * max : 2 * max),
      alloc_(std::min(cap_, kFirstBuffer)),
      buf_(new std::uint8_t[alloc_]) {}

void Window::grow(std::size_t to) {
  std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[to]);
  std::memcpy(bigger.get(), buf_.get(), end_);
  buf_ = std::move(bigger);
  alloc_ = to;
}

Status Window::fill(const Reader& reader, Hashing* hashing) {
  if (eof_ || size() == max_) return ok();
  if (start_ + max_ > cap_) {
    // Everything before start_ was handed over; that part of the front must
    // be released before the window's bytes land there.
    if (hashing) hashing->wait_released(base_ + std::min(size(), start_));
    std::memmove(buf_.get(), buf_.get() + start_, size());
    prev_base_ = base_;
    base_ += start_;
    end_ -= start_;
    start_ = 0;
    moved_ = true;
  }
  const std::size_t fill_to = start_ + max_;
  if (moved_) {
    // Bytes of the previous pass over the buffer may still be hashed; the
    // part at or beyond where the window started then was not handed over.
    const std::size_t old_start = static_cast<std::size_t>(base_ - prev_base_);
    if (hashing) hashing->wait_released(prev_base_ + std::min(fill_to, old_start));
  }
  while (!eof_ && end_ < fill_to) {
    if (end_ == alloc_) grow(std::min(cap_, 2 * alloc_));
    std::span<std::byte> free(reinterpret_cast<std::byte*>(buf_.get() + end_), std::min(fill_to, alloc_) - end_);
    DRIVE_ASSIGN(const std::size_t got, reader(free));
    if (got > free.size()) return Error::chunking("reader returned more bytes than asked for");
    if (got == 0) eof_ = true;
    end_ += got;
  }
  // More input follows: the whole buffer, before any hashing holds it.
  if (!eof_ && alloc_ < cap_) grow(cap_);
  return ok();
}

}  // namespace drive::chunker
