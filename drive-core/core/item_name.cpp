/*
 * Decides whether a string can name a single item, and turns refusals into notice texts and back.
 * One table, kNotices, serves both directions, so name_notice and name_notice_reason cannot drift
 * apart in wording.
 */
#include "drive/core/item_name.h"

#include <array>
#include <cstdio>

namespace drive {
namespace {

struct NoticeText {
  NameRefusal why;
  std::string_view text;
  bool names_an_item;  // the quoted name follows the text
};

constexpr std::array<NoticeText, 4> kNotices = {{
    {NameRefusal::NotAllowed, "name not allowed here", false},
    {NameRefusal::NotUtf8, "name is not valid UTF-8", false},
    {NameRefusal::Unsafe, "unsafe item name ", true},
    {NameRefusal::CaseTwin, "name differs only in letter case from ", true},
}};

}  // namespace

// The limit counts bytes, not characters. The search set is given its length of 3 because it
// begins with a NUL and would otherwise read as empty.
bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  if (name == "." || name == "..") return false;
  // In UTF-8 these three bytes never occur inside a longer character.
  return name.find_first_of(std::string_view("\0/\\", 3)) == std::string_view::npos;
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char ch : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the c < 0x20 test
    // below. As unsigned they reach push_back, so UTF-8 text stays as it is.
    auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          std::array<char, 12> buf{};
          std::snprintf(buf.data(), buf.size(), "\\u{%x}", static_cast<unsigned>(c));
          out += buf.data();
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string name_notice(NameRefusal why, std::string_view name) {
  for (const NoticeText& n : kNotices) {
    if (n.why == why) return n.names_an_item ? std::string(n.text) + quoted(name) : std::string(n.text);
  }
  return {};
}

std::optional<NameRefusal> name_notice_reason(std::string_view text) {
  for (const NoticeText& n : kNotices) {
    // A notice that names an item needs at least one character after its prefix, but that rest is
    // not parsed. The other notices must match in full.
    if (n.names_an_item ? text.starts_with(n.text) && text.size() > n.text.size() : text == n.text) return n.why;
  }
  return std::nullopt;
}

}  // namespace drive
