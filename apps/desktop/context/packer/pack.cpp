/*
 * Turns a build folder into one blob of Brotli streams plus the script hashes a content security
 * policy can list. pack_folder collects and sorts the files, then reads and compresses each one,
 * records where its stream lies in the blob and hashes the scripts it holds. A small HTML scanner
 * finds the inline scripts for the page hashes. The first failure ends the packing and is returned
 * as the error, so no partial pack comes out.
 */
#include "pack.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace drive::context::pack {

namespace fs = std::filesystem;

namespace {

std::string sha256(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Position of `needle` in `hay` from `from`, ignoring ASCII letter case.
std::size_t ifind(std::string_view hay, std::string_view needle, std::size_t from) {
  // Adding on the left avoids the wrap that hay.size() - needle.size() would give for a short hay.
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
    if (ieq(hay.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

bool tag_end(char c) { return c == '>' || c == '/' || std::isspace(static_cast<unsigned char>(c)); }

// The attribute names of an opening tag's text (between the tag name and
// its ">"), quoted values skipped.
std::vector<std::string> attribute_names(std::string_view attrs) {
  std::vector<std::string> names;
  std::size_t i = 0;
  while (i < attrs.size()) {
    while (i < attrs.size() && (std::isspace(static_cast<unsigned char>(attrs[i])) || attrs[i] == '/')) ++i;
    const std::size_t start = i;
    while (i < attrs.size() && attrs[i] != '=' && !std::isspace(static_cast<unsigned char>(attrs[i])) &&
           attrs[i] != '/') {
      ++i;
    }
    if (i > start) names.emplace_back(attrs.substr(start, i - start));
    while (i < attrs.size() && std::isspace(static_cast<unsigned char>(attrs[i]))) ++i;
    if (i < attrs.size() && attrs[i] == '=') {
      ++i;
      while (i < attrs.size() && std::isspace(static_cast<unsigned char>(attrs[i]))) ++i;
      if (i < attrs.size() && (attrs[i] == '"' || attrs[i] == '\'')) {
        const char q = attrs[i++];
        while (i < attrs.size() && attrs[i] != q) ++i;
        // Steps over the closing quote; when that quote is missing, i ends one past the size,
        // which the loop conditions tolerate.
        ++i;
      } else {
        while (i < attrs.size() && !std::isspace(static_cast<unsigned char>(attrs[i]))) ++i;
      }
    }
  }
  return names;
}

// The opening tag's ">", quoted attribute values skipped.
std::size_t tag_close(std::string_view html, std::size_t from) {
  // A ">" inside quotes is text: in data-x="a>b"> the second one closes the tag. An unclosed quote
  // runs to the end and gives npos.
  char quote = 0;
  for (std::size_t i = from; i < html.size(); ++i) {
    if (quote != 0) {
      if (html[i] == quote) quote = 0;
    } else if (html[i] == '"' || html[i] == '\'') {
      quote = html[i];
    } else if (html[i] == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error::io(0, "cannot read " + path.string());
  std::ostringstream bytes;
  // Inserting an empty file sets the fail bit on bytes, not on in, so an empty file still returns
  // an empty string.
  bytes << in.rdbuf();
  if (in.bad()) return Error::io(0, "cannot read " + path.string());
  return bytes.str();
}

Result<std::string> compress_checked(const std::string& bytes, const std::string& key) {
  std::size_t capacity = BrotliEncoderMaxCompressedSize(bytes.size());
  // Brotli reports 0 when the bound does not fit in size_t; the encoder then fails if this guess
  // is too small.
  if (capacity == 0) capacity = bytes.size() + 1024;
  std::string out(capacity, '\0');
  std::size_t written = capacity;
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &written,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return Error::invalid_value("cannot compress " + key);
  }
  out.resize(written);
  // Decoding right away makes a bad stream fail the packing. The buffer holds exactly the original
  // size, so a longer result is an error too.
  std::string back(bytes.size(), '\0');
  std::size_t back_size = back.size();
  const auto r = BrotliDecoderDecompress(out.size(), reinterpret_cast<const std::uint8_t*>(out.data()), &back_size,
                                         reinterpret_cast<std::uint8_t*>(back.data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || back_size != bytes.size() || back != bytes) {
    return Error::invalid_value("the compressed " + key + " does not decompress to its bytes");
  }
  return out;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : sha256(bytes)) {
    // char may be signed, and a negative value would give a negative index. Byte 0xa5 becomes
    // "a5".
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string hash_source(std::string_view bytes) {
  const std::string digest = sha256(bytes);
  // Base64 of 32 bytes takes 4 * 11 = 44 characters, and EVP_EncodeBlock adds a zero byte that n
  // leaves out.
  unsigned char b64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  const int n = EVP_EncodeBlock(b64, reinterpret_cast<const unsigned char*>(digest.data()),
                                static_cast<int>(digest.size()));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(b64), static_cast<std::size_t>(n)) + "'";
}

std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = ifind(html, "<script", at);
    if (open == std::string_view::npos) break;
    const std::size_t name_end = open + 7;
    // "<scripts>" is another element, so the search goes on after the seven matched characters.
    if (name_end >= html.size() || !tag_end(html[name_end])) {
      at = name_end;
      continue;
    }
    const std::size_t close = tag_close(html, name_end);
    if (close == std::string_view::npos) break;
    const auto names = attribute_names(html.substr(name_end, close - name_end));
    // The presence of src decides, whatever its value; a type attribute has no effect, so data
    // blocks are returned as well.
    const bool external = std::any_of(names.begin(), names.end(), [](const std::string& n) { return ieq(n, "src"); });
    const std::size_t body = close + 1;
    std::size_t end = ifind(html, "</script", body);
    // An unclosed script runs to the end of the page.
    if (end == std::string_view::npos) end = html.size();
    if (!external && end > body) out.emplace_back(html.substr(body, end - body));
    at = end;
  }
  return out;
}

Result<Pack> pack_folder(const fs::path& dist) {
  std::error_code ec;
  if (!fs::is_directory(dist, ec)) return Error::not_found("no build folder at " + dist.string());
  std::vector<std::pair<std::string, fs::path>> found;
  for (auto it = fs::recursive_directory_iterator(dist, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    // Links are skipped and linked folders are not entered, so the pack holds files that really
    // lie under dist.
    if (it->is_symlink(entry_ec) || !it->is_regular_file(entry_ec)) continue;
    // For assets/a.js inside dist the key is "/assets/a.js", with forward slashes on every
    // platform.
    std::string key = "/" + it->path().lexically_relative(dist).generic_string();
    if (std::any_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
      return Error::invalid_value("a file name with a control character under " + dist.string());
    }
    found.emplace_back(std::move(key), it->path());
  }
  if (ec) return Error::io(ec.value(), "cannot walk " + dist.string() + ": " + ec.message());
  // Directory order is unspecified; sorting by key gives the same blob layout for the same files.
  std::sort(found.begin(), found.end());

  Pack pack;
  for (const auto& [key, path] : found) {
    auto bytes = read_file(path);
    if (!bytes) return bytes.take_error();
    auto stream = compress_checked(*bytes, key);
    if (!stream) return stream.take_error();
    // The offset is the blob's size before the append: after a first stream of 100 bytes, the
    // second file gets offset 100.
    PackedFile f{key, bytes->size(), sha256_hex(*bytes), pack.blob.size(), stream->size()};
    pack.blob += *stream;
    // Hashes cover the plain bytes, since a browser checks the script after decoding, not the
    // stored stream.
    if (key.ends_with(".js") || key.ends_with(".mjs")) pack.script_hashes.push_back(hash_source(*bytes));
    if (key.ends_with(".html")) {
      for (const std::string& script : inline_scripts(*bytes)) pack.page_hashes.push_back({key, hash_source(script)});
    }
    pack.files.push_back(std::move(f));
  }
  std::sort(pack.script_hashes.begin(), pack.script_hashes.end());
  return pack;
}

}  // namespace drive::context::pack
