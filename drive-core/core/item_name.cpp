#include "drive/core/item_name.h"

#include <array>
#include <cstdio>

namespace drive {
namespace {
constexpr std::string_view kUnsafeName = "unsafe item name ";
}  // namespace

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

std::string unsafe_name_text(std::string_view name) { return std::string(kUnsafeName) + quoted(name); }

bool is_unsafe_name_text(std::string_view text) { return text.starts_with(kUnsafeName); }

}  // namespace drive
