/*
 * Maps a file name to a MIME type by its last extension alone; the file's content plays no part.
 * The text after the last dot is lower-cased and looked up in a fixed table by exact match. A name
 * with no dot, an empty extension or an extension without a row gets the same generic type, so the
 * result is never empty. The returned views point at string literals and stay valid for the whole
 * run.
 */
#include "drive/mime/mime.h"

#include <array>
#include <string>
#include <utility>

namespace drive::mime {
namespace {

constexpr std::string_view kUnknown = "application/octet-stream";

// The size must equal the number of rows. Extra rows do not compile, while a size that is too
// large leaves pairs of empty views at the end, and a name such as "trailing." would then match
// one and get an empty type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 45> kTable = {{
    {"txt", "text/plain"},
    {"md", "text/markdown"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"htm", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"xml", "application/xml"},
    {"pdf", "application/pdf"},
    {"zip", "application/zip"},
    {"gz", "application/gzip"},
    {"tar", "application/x-tar"},
    {"7z", "application/x-7z-compressed"},
    {"rar", "application/vnd.rar"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"heic", "image/heic"},
    {"svg", "image/svg+xml"},
    {"bmp", "image/bmp"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"mp3", "audio/mpeg"},
    {"m4a", "audio/mp4"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"flac", "audio/flac"},
    {"mp4", "video/mp4"},
    {"mov", "video/quicktime"},
    {"webm", "video/webm"},
    {"mkv", "video/x-matroska"},
    {"avi", "video/x-msvideo"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"rtf", "application/rtf"},
}};

}  // namespace

std::string_view guess(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return kUnknown;
  // With the dot in last place, dot + 1 equals the size, which substr accepts and turns into an
  // empty extension.
  std::string ext(name.substr(dot + 1));
  // Only A-Z fold: any other byte (UTF-8 included) stays and so never matches.
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& [known, type] : kTable) {
    if (ext == known) return type;
  }
  return kUnknown;
}

}  // namespace drive::mime
