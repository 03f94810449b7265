/*
 * Builds the folder name for a drive and answers simple questions about folders on disk.
 * drive_folder_name runs its steps in a fixed order: join the names, replace forbidden characters,
 * trim, handle empty and reserved names, then cut to a character and a byte limit. Trimming,
 * replacing and counting work on decoded characters, so none of them splits one. The disk
 * functions report errors through their results, and clear_folder deletes only when it has found
 * nothing but known clutter.
 */
#include "desktop/folders/naming.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <vector>

#include "drive/core/utf8.h"

namespace drive::folders {

namespace fs = std::filesystem;

namespace {

// Decodes well-formed UTF-8 into scalar values with their byte lengths
// (names reach here from JSON, so they are valid).
struct Char {
  char32_t cp;
  // A view into the decoded text, which must outlive it and stay unchanged.
  std::string_view bytes;
};

std::vector<Char> decode(std::string_view s) {
  std::vector<Char> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length. A stray byte, or a sequence cut off by the end of
    // the text, counts as one character of one byte.
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (i + len > s.size()) len = 1;
    // Keeps the lead byte's payload bits; each following byte adds six. E6 BC A2 gives 6, then
    // 0x1BC, then 0x6F22.
    char32_t cp = len == 1 ? char32_t{b} : static_cast<char32_t>(b & (0xFFu >> (len + 1)));
    for (std::size_t k = 1; k < len; ++k) {
      cp = (cp << 6) | static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    }
    out.push_back({cp, s.substr(i, len)});
    i += len;
  }
  return out;
}

bool white(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0; }

std::string join(const std::vector<Char>& chars, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out.append(chars[i].bytes);
  return out;
}

}  // namespace

std::string trim_white(std::string_view s) {
  auto chars = decode(s);
  std::size_t a = 0, b = chars.size();
  while (a < b && white(chars[a].cp)) ++a;
  while (b > a && white(chars[b - 1].cp)) --b;
  return join(chars, a, b);
}

namespace {

bool reserved(const std::string& name) {
  static constexpr std::array<std::string_view, 11> kReserved = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                                                 "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  std::string upper;
  // Upper case makes "Lpt3" match. The whole name is compared, so "CON.txt" is not reserved.
  icu::UnicodeString::fromUTF8(name).toUpper().toUTF8String(upper);
  for (auto r : kReserved)
    if (upper == r) return true;
  return false;
}

}  // namespace

std::string personal() { return "personal"; }

std::string folder_name(const std::string& organization, const std::string& kind,
                        const std::optional<std::string>& drive_name) {
  if (kind == "team" && drive_name) return organization + " \u2013 " + *drive_name;
  return organization;
}

// Puts one dash per character, not per byte: U+0085 takes two bytes and becomes a single dash.
std::string sanitize(std::string_view text) {
  std::string out;
  for (const auto& c : decode(text)) {
    const bool bad = c.cp == '"' || c.cp == '*' || c.cp == '/' || c.cp == ':' || c.cp == '<' || c.cp == '>' ||
                     c.cp == '?' || c.cp == '\\' || c.cp == '|' || c.cp <= 0x1F || (c.cp >= 0x7F && c.cp <= 0x9F);
    if (bad)
      out.push_back('-');
    else
      out.append(c.bytes);
  }
  return out;
}

std::string cut_bytes(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return std::string(text);
  // `end` is the first byte left out; while it continues a character, the cut moves back to that
  // character's start. At 248 bytes of 3-byte characters it goes back to 246.
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

std::string drive_folder_name(const std::string& organization, const std::string& kind,
                              const std::optional<std::string>& drive_name) {
  // Replacing comes first, so a leading tab turns into a dash and is not trimmed as white space.
  std::string name = trim_white(sanitize(folder_name(organization, kind, drive_name)));
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  name = trim_white(name);
  if (name.empty() || name == "." || name == "..") return "Ulo Drive";
  if (reserved(name)) return name + " drive";
  auto chars = decode(name);
  // join finishes a new string before `name` is replaced; the views in `chars` are not valid after
  // that.
  if (chars.size() > kMaxNameChars) name = join(chars, 0, kMaxNameChars);
  return cut_bytes(name, kMaxNameBytes);
}

// False for a missing path or a plain file too, so callers test for a missing folder separately.
bool empty_dir(const fs::path& path) {
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) return false;
  return it == fs::directory_iterator();
}

std::string last_component(const fs::path& path) {
  fs::path p = path;
  // A trailing slash leaves no file name: "/a/b/" is first reduced to "/a/b".
  if (!p.has_filename()) p = p.parent_path();
  return lossy_utf8(p.filename().native());
}

bool clear_folder(const fs::path& path) {
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) {
    std::error_code st;
    // A folder that is already gone counts as cleared.
    return fs::symlink_status(path, st).type() == fs::file_type::not_found;
  }
  static constexpr std::array<std::string_view, 4> kClutter = {".DS_Store", "Thumbs.db", ".localized",
                                                               "desktop.ini"};
  // Collected first and deleted only once the whole listing is known, so a folder with one real
  // file keeps its clutter too.
  std::vector<fs::path> clutter;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = lossy_utf8(it->path().filename().native());
    bool known = false;
    for (auto c : kClutter) known = known || name == c;
    std::error_code dir_ec;
    if (!known || fs::is_directory(it->path(), dir_ec)) return false;
    clutter.push_back(it->path());
  }
  for (const auto& f : clutter) fs::remove(f, ec);
  // Removes only an empty folder: a file that appeared since the listing makes this fail and
  // survives.
  return fs::remove(path, ec) && !ec;
}

}  // namespace drive::folders
