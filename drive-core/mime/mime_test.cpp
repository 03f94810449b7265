/*
 * Checks guess() against a table of names and expected types: letter case, names with several
 * dots, a leading dot, and the inputs that fall back to the generic type.
 */
#include "drive/mime/mime.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace drive::mime {
namespace {

TEST(MimeGuess, FollowsTheExtensionTable) {
  // "photo.pn" and "photo.pngx" sit on either side of "png" and show that a prefix is no match. In
  // the "name.p" row the literal is split before "f" because a hex escape takes every hex digit
  // that follows it.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"notes.txt", "text/plain"},
      {"Report.PDF", "application/pdf"},
      {"archive.tar.gz", "application/gzip"},
      {"archive.tar", "application/x-tar"},
      {"page.htm", "text/html"},
      {"photo.JpEg", "image/jpeg"},
      {"scan.tif", "image/tiff"},
      {"backup.7z", "application/x-7z-compressed"},
      {"sheet.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"letter.rtf", "application/rtf"},
      {".md", "text/markdown"},
      {"Makefile", "application/octet-stream"},
      {"trailing.", "application/octet-stream"},
      {".", "application/octet-stream"},
      {"", "application/octet-stream"},
      {"data.unknown", "application/octet-stream"},
      {"photo.pn", "application/octet-stream"},
      {"photo.pngx", "application/octet-stream"},
      {"name.p\xc3\xa4" "f", "application/octet-stream"},
      {"name.\xc3\x84TXT", "application/octet-stream"},
      {"song.Mp3", "audio/mpeg"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(guess(name), type) << name;
}

}  // namespace
}  // namespace drive::mime
