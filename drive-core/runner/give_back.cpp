/*
 * Two process-wide malloc controls, a heap trim and a one-time limit of one arena; without glibc
 * both bodies are empty.
 */
#include "give_back.h"

#include <cstdlib>  // defines __GLIBC__ where it applies
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace drive::runner {

void give_back_memory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

void share_one_heap() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] { ::mallopt(M_ARENA_MAX, 1); });
#endif
}

}  // namespace drive::runner
