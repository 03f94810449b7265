/*
 * Looks up Brotli-compressed assets by key in a sorted table and unpacks them from one shared
 * blob. read chains find, stored and decompress, and gives nullopt for an unknown key as well as
 * for a damaged stream.
 */
#include "desktop/context/asset_table.h"

#include <algorithm>
#include <memory>

#include <brotli/decode.h>

namespace drive::context {

namespace {

constexpr std::size_t kSlice = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

const AssetEntry* AssetTable::find(std::string_view key) const {
  // Binary search, so entries must be sorted by key. lower_bound may land on a larger key, hence
  // the equality test below.
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == entries.end() || it->key != key) return nullptr;
  return &*it;
}

// offset and stored must lie within blob, and the span borrows from it.
std::span<const std::uint8_t> AssetTable::stored(const AssetEntry& entry) const {
  return {blob + entry.offset, static_cast<std::size_t>(entry.stored)};
}

std::optional<Bytes> AssetTable::read(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  return decompress(stored(*entry));
}

std::span<const PageHash> AssetTable::page_hashes_of(std::string_view key) const {
  // page_hashes must be sorted by key too. Several hashes may share a key, and an unknown key
  // gives an empty span.
  auto range = std::equal_range(page_hashes.begin(), page_hashes.end(), PageHash{key, {}},
                                [](const PageHash& a, const PageHash& b) { return a.key < b.key; });
  return {range.first, range.second};
}

std::optional<Bytes> decompress(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;
  Bytes out;
  out.reserve(stream.size());
  std::size_t fed = 0;
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = stream.data();
  for (;;) {
    // Refills once the last slice is used up: 10000 bytes go in as 4096, 4096 and 1808.
    if (avail_in == 0 && fed < stream.size()) {
      next_in = stream.data() + fed;
      avail_in = std::min(kSlice, stream.size() - fed);
      fed += avail_in;
    }
    const std::size_t before = out.size();
    out.resize(before + kSlice);
    std::size_t avail_out = kSlice;
    std::uint8_t* next_out = out.data() + before;
    const auto result = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Drops the unwritten tail: avail_out is what the decoder left free of the slice.
    out.resize(before + kSlice - avail_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the stream's end make it malformed too.
        if (avail_in != 0 || fed != stream.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (fed == stream.size()) return std::nullopt;  // ended early
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace drive::context
