#include "slab_pool.h"

#include <sys/mman.h>

#include <cstring>
#include <map>
#include <new>
#include <utility>

namespace drive::core_detail {

// A block is aligned to its own size, so that a slot finds its block by
// masking its address. The header sits at the start; slots follow it.
struct SlabPool::Block {
  void* free = nullptr;      // freed slots, linked through their first bytes
  std::uint32_t bumped = 0;  // slots handed out at least once
  std::uint32_t used = 0;    // slots in use now
};

namespace {
constexpr std::size_t kHeader = 64;  // sizeof(Block) rounded to a cache line
static_assert(sizeof(void*) + 2 * sizeof(std::uint32_t) <= kHeader);

std::size_t rounded(std::size_t slot) { return slot < 16 ? 16 : (slot + 15) / 16 * 16; }
}  // namespace

SlabPool::SlabPool(std::size_t slot)
    : slot_(rounded(slot)), capacity_(static_cast<std::uint32_t>((kBlockBytes - kHeader) / rounded(slot))) {}

SlabPool::~SlabPool() {
  // Only the process-wide pools exist, and they outlive every record; a
  // pool that goes while slots live leaves their blocks mapped.
  if (spare_ != nullptr) unmap_block(spare_);
}

SlabPool::Block* SlabPool::map_block() {
  // Twice the size, then the unaligned ends are handed back.
  void* raw = ::mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kBlockBytes - 1) & ~(std::uintptr_t{kBlockBytes} - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t tail = aligned + kBlockBytes;
  if (tail < start + 2 * kBlockBytes) ::munmap(reinterpret_cast<void*>(tail), start + 2 * kBlockBytes - tail);
  ++blocks_;
  return new (reinterpret_cast<void*>(aligned)) Block{};
}

void SlabPool::unmap_block(Block* b) noexcept {
  --blocks_;
  ::munmap(b, kBlockBytes);
}

void* SlabPool::allocate() {
  std::lock_guard lock(mu_);
  Block* b = nullptr;
  if (!open_.empty()) {
    b = *open_.begin();
  } else if (spare_ != nullptr) {
    b = std::exchange(spare_, nullptr);
    open_.insert(b);
  } else {
    b = map_block();
    if (b == nullptr) return nullptr;
    open_.insert(b);
  }
  void* p = nullptr;
  if (b->free != nullptr) {
    p = b->free;
    std::memcpy(&b->free, p, sizeof(void*));
  } else {
    p = reinterpret_cast<char*>(b) + kHeader + std::size_t{b->bumped} * slot_;
    ++b->bumped;
  }
  ++b->used;
  ++live_;
  if (b->free == nullptr && b->bumped == capacity_) open_.erase(b);
  return p;
}

void SlabPool::deallocate(void* p) noexcept {
  auto* b = reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(p) & ~(std::uintptr_t{kBlockBytes} - 1));
  std::lock_guard lock(mu_);
  const bool was_full = b->free == nullptr && b->bumped == capacity_;
  std::memcpy(p, &b->free, sizeof(void*));
  b->free = p;
  --b->used;
  --live_;
  if (b->used == 0) {
    // Empty: back to the system, or kept as the one spare (fresh again, so
    // that it fills from its start).
    if (!was_full) open_.erase(b);
    if (spare_ == nullptr) {
      // Its pages go back all the same; the mapping stays for reuse.
      ::madvise(b, kBlockBytes, MADV_DONTNEED);
      spare_ = new (b) Block{};
    } else {
      unmap_block(b);
    }
    return;
  }
  if (was_full) open_.insert(b);
}

std::size_t SlabPool::blocks() const {
  std::lock_guard lock(mu_);
  return blocks_;
}

std::size_t SlabPool::live() const {
  std::lock_guard lock(mu_);
  return live_;
}

}  // namespace drive::core_detail

namespace drive::core_detail {

namespace {
std::mutex pools_mu;
// Pools live as long as the process: slots may be given back by static
// destructors of other files.
std::map<std::size_t, SlabPool*>& pools() {
  static auto* all = new std::map<std::size_t, SlabPool*>();
  return *all;
}
}  // namespace

SlabPool& slab_pool_for(std::size_t slot) {
  const std::size_t size = slot < 16 ? 16 : (slot + 15) / 16 * 16;
  std::lock_guard lock(pools_mu);
  SlabPool*& pool = pools()[size];
  if (pool == nullptr) pool = new SlabPool(size);
  return *pool;
}

void* slab_take(SlabPool& pool) { return pool.allocate(); }
void slab_give(SlabPool& pool, void* p) noexcept { pool.deallocate(p); }

}  // namespace drive::core_detail
