// The asset packer: turns the page's build folder into the embedded asset
// table. Run by the build (a host tool), never by the program.
//
// What it writes, for a table named NAME into an output folder:
//   NAME.bin       every file's brotli stream (quality 11), back to back, in
//                  key order. Nothing else: no header, no padding.
//   NAME.S         assembler that places NAME.bin in read-only data as the
//                  symbol ulo_NAME_blob (".incbin", the folder on the
//                  assembler's include path) and names the blob's digest in
//                  a symbol, so a changed blob changes the source too.
//   NAME_index.cpp the sorted index {key, offset, stored length}, the
//                  sorted script hashes and the page hashes, and the function
//                  `const AssetTable& NAME()` over them (desktop/context/asset_table.h).
//   NAME.h         the declaration of that function.
//   NAME.manifest  one line per file, in key order: key, size in bytes and
//                  the lowercase hex SHA-256 of its bytes, tab-separated.
// A key is "/" + the file's path below the folder, "/" as separator. The
// folder is walked without following links; links and anything that is not
// a regular file are skipped. The output depends only on the files' paths
// and bytes: two packs of the same folder are byte-identical.
//
// Every stream is decompressed again and compared with the file; a mismatch,
// an unreadable file or a key with a control character fails the pack.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "drive/core/result.h"

namespace drive::context::pack {

struct PackedFile {
  std::string key;
  std::uint64_t size = 0;
  std::string sha256_hex;
  std::uint64_t offset = 0;  // of its stream in the blob
  std::uint64_t stored = 0;  // its stream's length
};

struct PageScript {
  std::string key;   // the page
  std::string hash;  // hash source of one inline script
};

struct Pack {
  std::vector<PackedFile> files;  // in key order
  std::string blob;
  std::vector<std::string> script_hashes;  // sorted
  std::vector<PageScript> page_hashes;     // by page key, then page order
};

// The lowercase hex SHA-256 of `bytes`.
std::string sha256_hex(std::string_view bytes);

// The hash source "'sha256-{base64 of the SHA-256 digest}'" (53 characters).
std::string hash_source(std::string_view bytes);

// The texts of the non-empty inline script elements of an HTML page (every
// character between the opening and the closing tag), in page order; a
// script element with a "src" attribute is not inline.
std::vector<std::string> inline_scripts(std::string_view html);

Result<Pack> pack_folder(const std::filesystem::path& dist);

// Writes the five files of `pack` for the table `name` into `out`.
Status write_pack(const Pack& pack, const std::string& name, const std::filesystem::path& out);

}  // namespace drive::context::pack
