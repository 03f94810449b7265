// Content-defined chunking: cuts a byte stream into blocks with normalized
// gear-hash chunking (two bytes per step, normalization level 1) and hashes
// every block and the whole content with BLAKE3 in one pass.
//
// The cut points depend only on the bytes and the three sizes, never on how
// the input is read: every producer of blocks for the service (including the
// web page's own chunker) must find the same blocks for the same content.
//
// Memory is bounded by a buffer of three windows of `max` bytes (12 MiB for
// the desktop's sizes), whatever the input size; an input that ends within
// its first window gets a buffer only as large as it needed (from 64 KiB).
// Inputs longer than one window with large blocks are hashed on two helper
// threads that live only during the call; the reader is only ever called on
// the caller's thread. The file chunkers spread a file longer than 4 MiB
// and one maximum block, with blocks of 64 KiB or more on average, over six
// helper threads (cut search, whole-content digest, block digests), each
// reading the file itself into 1 MiB of its own.
// Functions are reentrant; each call owns its state and may run on any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "drive/chunker/block_sizes.h"
#include "drive/chunker/chunked_file.h"
#include "drive/chunker/reader.h"
#include "drive/core/result.h"

namespace drive::chunker {

// Chunks everything `reader` yields with the given block sizes.
// Requires min < avg < max, round(log2(avg)) in 1..24 and max within a
// 32-bit block size; otherwise Error::Chunking and nothing is read.
// A failed read returns that read's error; blocks found so far are dropped.
Result<ChunkedFile> chunk_reader_with(const Reader& reader, std::size_t min, std::size_t avg, std::size_t max);

// Chunks the regular file open for reading on `fd` from its start, with the
// given block sizes (as chunk_reader_with); the descriptor stays open, its
// offset anywhere. Read failures: Error::Io with the system's error.
Result<ChunkedFile> chunk_open_file(int fd, std::size_t min, std::size_t avg, std::size_t max);

// Opens `path` read-only and chunks it with kMinBlockSize, kAvgBlockSize and
// kMaxBlockSize. Open or read failures: Error::Io with the system's error;
// anything but a regular file (a FIFO, a device, a folder) fails at once
// with Error::Io "not a regular file", without blocking or reading.
Result<ChunkedFile> chunk_file(const std::filesystem::path& path);

}  // namespace drive::chunker
