// ChunkedFile and BlockRef (chunk_records.h): a file cut into
// content-defined blocks, with their JSON form.
//
// JSON form (the reply of the page's chunk command, compact):
//   {"contentHash":"<64 hex>","size":N,"blocks":[{"hash":"<64 hex>","offset":N,"size":N},...]}
// with the members in exactly this order; hashes as 64 lowercase hex digits,
// numbers as decimal integers. Reading follows the engine's strict rules
// (unknown members ignored; missing, mistyped or repeated ones fail).
#pragma once

#include <type_traits>

#include "drive/chunker/chunk_records.h"
#include "drive/core/json.h"

namespace drive {

void to_json(json::Json& j, const BlockRef& block);
void to_json(json::Json& j, const ChunkedFile& file);
BlockRef drive_read(const json::Json& j, std::type_identity<BlockRef>);
ChunkedFile drive_read(const json::Json& j, std::type_identity<ChunkedFile>);

}  // namespace drive
