/*
 * Converts chunked files to JSON and back, each file's block list going through the block-level
 * functions, so writer and reader must agree on key names.
 */
#include "drive/chunker/chunked_file.h"

namespace drive {

void to_json(json::Json& j, const BlockRef& block) {
  j = json::Json::object();
  j["hash"] = block.hash;
  j["offset"] = block.offset;
  j["size"] = block.size;
}

void to_json(json::Json& j, const ChunkedFile& file) {
  j = json::Json::object();
  j["contentHash"] = file.content_hash;
  j["size"] = file.size;
  json::Json blocks = json::Json::array();
  for (const BlockRef& b : file.blocks) blocks.push_back(b);
  j["blocks"] = std::move(blocks);
}

BlockRef drive_read(const json::Json& j, std::type_identity<BlockRef>) {
  json::Object o(j, "struct BlockRef");
  // Braces fill the fields by position, so these reads must follow the struct's declaration order.
  return BlockRef{o.req<ContentHash>("hash"), o.req<std::uint64_t>("offset"), o.req<std::uint32_t>("size")};
}

ChunkedFile drive_read(const json::Json& j, std::type_identity<ChunkedFile>) {
  json::Object o(j, "struct ChunkedFile");
  // The total needs 64 bits: 5,000,000,000 bytes overflows the 32 that hold one block's size.
  return ChunkedFile{o.req<ContentHash>("contentHash"), o.req<std::uint64_t>("size"),
                     o.req<std::vector<BlockRef>>("blocks")};
}

}  // namespace drive
