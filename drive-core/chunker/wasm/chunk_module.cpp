// The chunker as a WebAssembly module for the page: the engine's streaming
// loop with inline hashing, reading from its host. Built for wasm32-wasi as
// a reactor (see CMakeLists.txt here); the page's loader (drive_core.js) is
// its only caller, one call at a time.
//
// Host interface, imports from "host":
//   read(ptr, cap) -> n        copies up to cap bytes of the input to ptr;
//                              0 at the end, -1 when the read failed
//   read_error(ptr, cap) -> n  after a failed read: that failure's message
//                              as UTF-8, cut at cap bytes
//   block(offset, size, hex)   one block in file order: offset as a double,
//                              64 hex digits of its hash at `hex`
// Exports: memory (fixed, no growth);
//   drive_chunk_start() -> 0 ok / 1 failed: a new file, its first window
//                              read (one maximum block of input);
//   drive_chunk_step() -> 0 more / 1 done / 2 failed: one block cut and the
//                              window read full again (at most one maximum
//                              block of input); at "done" every block has
//                              been reported and the file hash is ready;
// so a host with asynchronous reads tops up its input between calls.
// drive_file_hash() -> 64 hex digits, drive_file_size() -> double,
// drive_error_text() / drive_error_size() -> the failure's display text,
// drive_core_version() -> NUL-terminated version text.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "../cut_rule.h"
#include "../stream.h"
#include "drive/chunker/block_sizes.h"

#define DRIVE_IMPORT(name) __attribute__((import_module("host"), import_name(name)))
#define DRIVE_EXPORT(name) extern "C" __attribute__((export_name(name)))

extern "C" {
DRIVE_IMPORT("read") std::int32_t host_read(std::uint8_t* ptr, std::int32_t cap);
DRIVE_IMPORT("read_error") std::int32_t host_read_error(char* ptr, std::int32_t cap);
DRIVE_IMPORT("block") void host_block(double offset, std::int32_t size, const char* hex);
}

namespace {

using namespace drive;
using namespace drive::chunker;

// A message longer than this is cut; it only ever names a read failure.
constexpr std::int32_t kMessageCap = 1024;

std::string g_file_hash(64, '0');
double g_file_size = 0;
std::string g_error;

Result<std::size_t> read_from_host(std::span<std::byte> into) {
  // The window asks for at most one maximum block, well inside an int32.
  const std::int32_t got = host_read(reinterpret_cast<std::uint8_t*>(into.data()), static_cast<std::int32_t>(into.size()));
  if (got >= 0) return static_cast<std::size_t>(got);
  std::string message(kMessageCap, '\0');
  const std::int32_t n = host_read_error(message.data(), kMessageCap);
  message.resize(n > 0 && n <= kMessageCap ? static_cast<std::size_t>(n) : 0);
  return Error::io(0, std::move(message));
}

std::optional<CutRule> g_rule;
std::unique_ptr<Stream> g_stream;

Status start() {
  g_stream.reset();
  if (!g_rule) {
    DRIVE_ASSIGN(CutRule rule, CutRule::make(kMinBlockSize, kAvgBlockSize, kMaxBlockSize));
    g_rule.emplace(rule);
  }
  auto stream = std::make_unique<Stream>(*g_rule);
  DRIVE_TRY(stream->start(read_from_host, [](bool) -> std::unique_ptr<Hashing> { return std::make_unique<InlineHashing>(); }));
  g_stream = std::move(stream);
  return ok();
}

Status report() {
  DRIVE_ASSIGN(ChunkedFile file, g_stream->finish());
  g_stream.reset();
  for (const BlockRef& b : file.blocks) {
    const std::string hex = b.hash.to_hex();
    host_block(static_cast<double>(b.offset), static_cast<std::int32_t>(b.size), hex.data());
  }
  g_file_hash = file.content_hash.to_hex();
  g_file_size = static_cast<double>(file.size);
  return ok();
}

// Keeps the failure's text and ends the file.
std::int32_t failed(const Status& status, std::int32_t code) {
  g_error = status.error().to_string();
  g_stream.reset();
  return code;
}

}  // namespace

DRIVE_EXPORT("drive_chunk_start") std::int32_t drive_chunk_start() {
  g_error.clear();
  Status begun = start();
  return begun ? 0 : failed(begun, 1);
}

DRIVE_EXPORT("drive_chunk_step") std::int32_t drive_chunk_step() {
  if (!g_stream) return failed(Error::chunking("no file started"), 2);
  if (!g_stream->done()) {
    Status stepped = g_stream->step(read_from_host);
    if (!stepped) return failed(stepped, 2);
    if (!g_stream->done()) return 0;
  }
  Status reported = report();
  return reported ? 1 : failed(reported, 2);
}

DRIVE_EXPORT("drive_file_hash") const char* drive_file_hash() { return g_file_hash.data(); }
DRIVE_EXPORT("drive_file_size") double drive_file_size() { return g_file_size; }
DRIVE_EXPORT("drive_error_text") const char* drive_error_text() { return g_error.data(); }
DRIVE_EXPORT("drive_error_size") std::int32_t drive_error_size() { return static_cast<std::int32_t>(g_error.size()); }
DRIVE_EXPORT("drive_core_version") const char* drive_core_version() { return DRIVE_CORE_VERSION; }
