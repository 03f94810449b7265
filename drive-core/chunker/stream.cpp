/*
 * Each step cuts the block at the window's front, passes its bytes to the hashing, records its
 * offset and length, then drops it and refills. The block hashes are joined on in finish().
 */
#include "stream.h"

namespace drive::chunker {

Stream::Stream(const CutRule& rule) : rule_(rule), window_(rule.max()) {}

Status Stream::start(const Reader& reader, const PickHashing& pick) {
  DRIVE_TRY(window_.fill(reader, nullptr));
  // Made after the first fill: threaded hashing reads the window's buffer.
  hashing_ = pick(!window_.at_end());
  return ok();
}

Status Stream::step(const Reader& reader) {
  const std::size_t n = rule_.cut_point(window_.data(), window_.size());
  hashing_->add(window_.data(), n);
  // The hash stays blank until finish(), as it may still be pending; blocks and digests pair up by
  // index because both follow the order of add().
  out_.blocks.push_back(BlockRef{ContentHash{}, out_.size, static_cast<std::uint32_t>(n)});
  out_.size += n;
  window_.drop(n);
  return window_.fill(reader, hashing_.get());
}

Result<ChunkedFile> Stream::finish() {
  DRIVE_ASSIGN(auto digests, hashing_->finish());
  for (std::size_t i = 0; i < out_.blocks.size(); ++i) out_.blocks[i].hash = digests.blocks[i];
  out_.content_hash = digests.whole;
  return std::move(out_);
}

Result<ChunkedFile> chunk_stream(const Reader& reader, const CutRule& rule, const PickHashing& pick) {
  Stream stream(rule);
  // Empty input leaves the window empty here, so no step runs.
  DRIVE_TRY(stream.start(reader, pick));
  while (!stream.done()) DRIVE_TRY(stream.step(reader));
  return stream.finish();
}

}  // namespace drive::chunker
