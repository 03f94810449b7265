#include "drive/core/utf8.h"

namespace drive {
namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Length a lead byte announces; 1 for anything that is not a lead byte.
std::size_t sequence_length(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0xF0 && u <= 0xF4) return 4;
  if (u >= 0xE0) return u <= 0xEF ? 3 : 1;
  if (u >= 0xC2) return 2;
  return 1;
}

}  // namespace

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t cut = max_bytes;
  // Step back over the continuation bytes at the cut to the sequence's lead.
  std::size_t lead = cut;
  while (lead > 0 && cut - lead < 3 && continuation(text[lead])) --lead;
  if (lead < cut && !continuation(text[lead]) && lead + sequence_length(text[lead]) > cut) cut = lead;
  return text.substr(0, cut);
}

}  // namespace drive
