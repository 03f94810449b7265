// SlabPool: fixed-size slots for the long-lived nodes of a drive's view,
// kept apart from the rest of the heap in blocks mapped from the system.
//
// Why: the allocator's heap cannot hand back a page while one small record
// on it lives, and records made one change at a time through a first sync
// lie scattered among what the sync freed. Here a block holds records only,
// the lowest-addressed block with a free slot is filled first, and a block
// whose last slot is freed goes back to the system at once (one empty block
// is kept, so that a drive adding and removing one record does not map and
// unmap a block each time).
//
// Any thread; one lock. `allocate` returns nullptr when the system refuses
// a block (the caller then reports out of memory as `new` would).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>

namespace drive::core_detail {

class SlabPool {
 public:
  // `slot` bytes a slot (at least a pointer, a multiple of 16 or less than
  // 16 is rounded up to 16).
  explicit SlabPool(std::size_t slot);
  ~SlabPool();
  SlabPool(const SlabPool&) = delete;
  SlabPool& operator=(const SlabPool&) = delete;

  void* allocate();
  // `p` came from this pool's `allocate`.
  void deallocate(void* p) noexcept;

  // Blocks mapped now, and slots in use; for tests and benchmarks.
  std::size_t blocks() const;
  std::size_t live() const;

  static constexpr std::size_t kBlockBytes = std::size_t{256} * 1024;

 private:
  struct Block;
  Block* map_block();
  void unmap_block(Block* b) noexcept;

  const std::size_t slot_;
  const std::uint32_t capacity_;  // slots a block
  mutable std::mutex mu_;
  std::set<Block*> open_;  // blocks with a free slot, lowest address first
  Block* spare_ = nullptr;  // one empty block kept mapped
  std::size_t blocks_ = 0;
  std::size_t live_ = 0;
};

}  // namespace drive::core_detail
