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

}  // namespace drive::runner
