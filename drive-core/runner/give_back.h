// Hands the heap's free pages back to the system. A first sync builds and
// drops far more than a drive holds afterwards (whole snapshots, plans and
// queues of every file), and the allocator keeps what was freed for later
// use unless asked; the runner asks once each cycle is over. Does nothing where the allocator has no such
// call. Any thread; holds the allocator's locks while it runs (milliseconds
// for a large drive). Never fails.
#pragma once

namespace drive::runner {

void give_back_memory();

}  // namespace drive::runner
