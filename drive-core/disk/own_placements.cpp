/*
 * Records which inode is expected at a relative path, so that claim and holds can tell a path and
 * inode announced through expect from others. A Note follows one entry: placed settles it with an
 * inode, while dropping the Note first removes the entry. A lookup that meets an entry without an
 * inode waits until settle signals or the time runs out. The entries and the path lookup change
 * together under mu_, which erase and find expect their caller to hold.
 */
#include "drive/disk/own_placements.h"

#include <utility>

namespace drive {

OwnPlacements::Note::~Note() {
  if (owner_ != nullptr) owner_->settle(serial_, std::nullopt);
}

// Clears the source's owner, so that its destructor cannot settle the entry a second time.
OwnPlacements::Note::Note(Note&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), serial_(other.serial_) {}

OwnPlacements::Note& OwnPlacements::Note::operator=(Note&& other) noexcept {
  if (this != &other) {
    if (owner_ != nullptr) owner_->settle(serial_, std::nullopt);
    owner_ = std::exchange(other.owner_, nullptr);
    serial_ = other.serial_;
  }
  return *this;
}

void OwnPlacements::Note::placed(std::uint64_t inode) {
  // The owner is cleared before settling; otherwise the destructor would settle again without an
  // inode and erase the entry just kept.
  if (owner_ != nullptr) std::exchange(owner_, nullptr)->settle(serial_, inode);
}

OwnPlacements::Note OwnPlacements::expect(std::string rel, std::optional<std::uint64_t> inode) {
  std::lock_guard lock(mu_);
  const std::uint64_t serial = ++next_;
  by_rel_.emplace(rel, serial);
  notes_.emplace(serial, Entry{std::move(rel), inode, false});
  while (notes_.size() > kLimit) erase(notes_.begin()->first);
  return Note(this, serial);
}

void OwnPlacements::settle(std::uint64_t serial, std::optional<std::uint64_t> inode) {
  {
    std::lock_guard lock(mu_);
    auto it = notes_.find(serial);
    if (it == notes_.end()) return;  // claimed or forgotten already
    if (inode) {
      it->second.inode = inode;
      it->second.kept = true;
    } else {
      erase(serial);
    }
  }
  settled_.notify_all();
}

void OwnPlacements::erase(std::uint64_t serial) {
  auto it = notes_.find(serial);
  if (it == notes_.end()) return;
  auto [from, to] = by_rel_.equal_range(it->second.rel);
  // Several entries may share one path, so the serial picks the right one.
  for (auto at = from; at != to; ++at) {
    if (at->second == serial) {
      by_rel_.erase(at);
      break;
    }
  }
  notes_.erase(it);
}

bool OwnPlacements::find(std::unique_lock<std::mutex>& lock, std::string_view rel, std::uint64_t inode, bool use_up) {
  const std::string key(rel);
  const auto until = std::chrono::steady_clock::now() + kSettleWait;
  for (;;) {
    bool unsettled = false;
    // Looked up anew on each round, because the wait releases the mutex and entries may come or go
    // meanwhile.
    auto [from, to] = by_rel_.equal_range(key);
    for (auto at = from; at != to; ++at) {
      const Entry& e = notes_.at(at->second);
      if (!e.inode) {
        unsettled = true;
      } else if (*e.inode == inode) {
        // Erasing invalidates `at` and `e`, so the loop must end here.
        if (use_up) erase(at->second);
        return true;
      }
    }
    if (!unsettled) return false;
    if (settled_.wait_until(lock, until) == std::cv_status::timeout) return false;
  }
}

bool OwnPlacements::claim(std::string_view rel, std::uint64_t inode) {
  std::unique_lock lock(mu_);
  return find(lock, rel, inode, true);
}

bool OwnPlacements::holds(std::string_view rel, std::uint64_t inode) {
  std::unique_lock lock(mu_);
  return find(lock, rel, inode, false);
}

std::size_t OwnPlacements::size() const {
  std::lock_guard lock(mu_);
  return notes_.size();
}

}  // namespace drive
