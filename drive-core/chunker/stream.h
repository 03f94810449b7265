// The chunker's one streaming loop: fill the window, cut the block at its
// front, hand it to the hashing, repeat. Internal; shared by the native
// chunker (threaded hashing, a file descriptor) and the WebAssembly module
// (inline hashing, reads from its host). Called by one thread.
#pragma once

#include <functional>
#include <memory>

#include "cut_rule.h"
#include "drive/chunker/chunk_records.h"
#include "drive/chunker/reader.h"
#include "hashing.h"

namespace drive::chunker {

// Chooses the hashing once the first window is read: `longer` is true when
// the input did not end within it. Must not return null.
using PickHashing = std::function<std::unique_ptr<Hashing>(bool longer)>;

// Chunks everything `reader` yields. A failed read returns that read's
// error. May throw std::bad_alloc.
Result<ChunkedFile> chunk_stream(const Reader& reader, const CutRule& rule, const PickHashing& pick);

}  // namespace drive::chunker
