// Hands the heap's free pages back to the system. A first sync builds and
// drops far more than a drive holds afterwards (whole snapshots, plans and
// queues of every file), and the allocator keeps what was freed for later
// use unless asked; the runner asks once each cycle is over. Does nothing where the allocator has no such
// call. Any thread; holds the allocator's locks while it runs (milliseconds
// for a large drive). Never fails.
#pragma once

#include <cstdint>

namespace drive::runner {

// Operations carried out after which the runner, once nothing is left to
// do, reads its View afresh (Runner::read_afresh): a first sync, or any
// burst this large, but not every small change of a large drive.
inline constexpr std::uint64_t kReadAfresh = 1024;

void give_back_memory();

// Has every thread started from now on allocate from the one main heap
// rather than a heap of its own: the transfer threads' heaps keep whole
// pages for a few long-lived blocks each, which a first sync leaves
// spread over them (about a third of a large drive's memory), while one
// shared heap packs and hands back as a whole. Process-wide and once;
// threads already running keep the heap they have. Any thread.
void share_one_heap();

}  // namespace drive::runner
