// SlabAllocator: an allocator for node-based containers whose nodes live as
// long as a drive's view (the index's entries, the trees' records and their
// B-tree nodes). Nodes of up to kMaxSlot bytes come from process-wide blocks
// of that size that go back to the system once empty (core/slab_pool.h);
// anything larger, and every node under the address sanitizer (so that it
// sees each one), from the heap.
// Stateless; any thread; allocation failure throws std::bad_alloc.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define DRIVE_SLABS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRIVE_SLABS_ON_HEAP 1
#endif
#endif

namespace drive {

namespace core_detail {
class SlabPool;
// The one pool of `slot`-byte slots; never destroyed.
SlabPool& slab_pool_for(std::size_t slot);
// A slot, or nullptr when the system gives no block.
void* slab_take(SlabPool& pool);
void slab_give(SlabPool& pool, void* p) noexcept;
}  // namespace core_detail

template <class T>
struct SlabAllocator {
  using value_type = T;
  static_assert(alignof(T) <= 16, "slots are 16-byte aligned");

  SlabAllocator() = default;
  template <class U>
  SlabAllocator(const SlabAllocator<U>&) noexcept {}

  static constexpr std::size_t kMaxSlot = 1024;

  T* allocate(std::size_t n) {
#if !defined(DRIVE_SLABS_ON_HEAP)
    if (n <= kMaxSlot / sizeof(T)) {
      void* p = core_detail::slab_take(pool(n));
      if (p == nullptr) throw std::bad_alloc();
      return static_cast<T*>(p);
    }
#endif
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
#if !defined(DRIVE_SLABS_ON_HEAP)
    if (n <= kMaxSlot / sizeof(T)) {
      core_detail::slab_give(pool(n), p);
      return;
    }
#endif
    std::allocator<T>().deallocate(p, n);
  }

  template <class U>
  friend bool operator==(const SlabAllocator&, const SlabAllocator<U>&) noexcept {
    return true;
  }

 private:
  // One element is the common case and skips the lookup's lock.
  static core_detail::SlabPool& pool(std::size_t n) {
    static core_detail::SlabPool& one = core_detail::slab_pool_for(sizeof(T));
    return n == 1 ? one : core_detail::slab_pool_for(n * sizeof(T));
  }
};

}  // namespace drive
