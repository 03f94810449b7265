// The chunker's one streaming loop: fill the window, cut the block at its
// front, hand it to the hashing, repeat. Internal; shared by the native
// chunker (threaded hashing, a file descriptor) and the WebAssembly module
// (inline hashing, reads from its host). Called by one thread.
//
// `Stream` runs the loop one block at a time, so that a host whose reads
// are asynchronous can top up its input between steps; `chunk_stream` runs
// it to the end.
#pragma once

#include <functional>
#include <memory>

#include "cut_rule.h"
#include "drive/chunker/chunk_records.h"
#include "drive/chunker/reader.h"
#include "hashing.h"
#include "window.h"

namespace drive::chunker {

// Chooses the hashing once the first window is read: `longer` is true when
// the input did not end within it. Must not return null.
using PickHashing = std::function<std::unique_ptr<Hashing>(bool longer)>;

class Stream {
 public:
  // `rule` must outlive the stream. May throw std::bad_alloc.
  explicit Stream(const CutRule& rule);

  // Reads the first window (one maximum block) and picks the hashing.
  Status start(const Reader& reader, const PickHashing& pick);
  // Cuts one block and reads the window full again (at most one maximum
  // block of reads). Call only while !done().
  Status step(const Reader& reader);
  bool done() const { return window_.size() == 0; }
  // Waits for the hashing and gives the file; once, after done().
  Result<ChunkedFile> finish();

 private:
  const CutRule& rule_;
  Window window_;
  // Declared after the window, so destroyed first: threaded hashing reads
  // the window's buffer.
  std::unique_ptr<Hashing> hashing_;
  ChunkedFile out_;
};

// Chunks everything `reader` yields. A failed read returns that read's
// error. May throw std::bad_alloc.
Result<ChunkedFile> chunk_stream(const Reader& reader, const CutRule& rule, const PickHashing& pick);

}  // namespace drive::chunker
