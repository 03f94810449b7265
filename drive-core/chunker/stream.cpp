#include "stream.h"

#include "window.h"

namespace drive::chunker {

Result<ChunkedFile> chunk_stream(const Reader& reader, const CutRule& rule, const PickHashing& pick) {
  Window window(rule.max());
  DRIVE_TRY(window.fill(reader, nullptr));
  // Made after the window: threaded hashing reads the window's buffer.
  const std::unique_ptr<Hashing> hashing = pick(!window.at_end());

  ChunkedFile out;
  while (window.size() > 0) {
    const std::size_t n = rule.cut_point(window.data(), window.size());
    hashing->add(window.data(), n);
    out.blocks.push_back(BlockRef{ContentHash{}, out.size, static_cast<std::uint32_t>(n)});
    out.size += n;
    window.drop(n);
    DRIVE_TRY(window.fill(reader, hashing.get()));
  }
  DRIVE_ASSIGN(auto digests, hashing->finish());
  for (std::size_t i = 0; i < out.blocks.size(); ++i) out.blocks[i].hash = digests.blocks[i];
  out.content_hash = digests.whole;
  return out;
}

}  // namespace drive::chunker
