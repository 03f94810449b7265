/*
 * Builds the names the planner works with: lower-cased names, conflict-copy names held to a byte
 * limit, and numbered names that are still free. Conflict copies and numbered names insert their
 * text between stem and extension, so both start from split_extension. The search for a free name
 * builds candidates and leaves the decision to the caller's callback. The lower-casing map is the
 * only state kept between calls.
 */
#include "drive/planner/names.h"

#include <algorithm>
#include <limits>
#include <memory>

#include <unicode/ucasemap.h>

#include "drive/core/utf8.h"

namespace drive::planner {

namespace {

constexpr int kFirstNumber = 2;
constexpr int kLastNumber = 999;

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// One root-locale case map per thread: opening it costs more than lowering a
// name, and plans lower every name of a drive.
UCaseMap* root_case_map() {
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapCloser> opened(ucasemap_open("", 0, &err));
    // A failed open leaves null for the rest of the thread's life, since the initializer runs
    // once; lower_name then returns names unchanged.
    if (U_FAILURE(err)) opened.reset();
    return opened;
  }();
  return map.get();
}

}  // namespace

std::string lower_name(std::string_view name) {
  UCaseMap* map = root_case_map();
  // A quarter of the int32 range keeps both the length and the buffer size, name.size() + 8,
  // within ICU's int32 parameters.
  if (map == nullptr || name.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 4)) {
    return std::string(name);
  }
  const auto length = static_cast<std::int32_t>(name.size());
  // Lower case is rarely longer; one retry covers the names that grow.
  std::string out(name.size() + 8, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    const std::int32_t needed =
        ucasemap_utf8ToLower(map, out.data(), static_cast<std::int32_t>(out.size()), name.data(), length, &err);
    // A result that exactly fills the buffer is only a warning, which U_FAILURE would miss. Both
    // cases retry with room for the terminator: 16 letters İ take 32 bytes, lower to 48, overflow
    // the 40-byte buffer and fit in 49.
    if (err == U_BUFFER_OVERFLOW_ERROR || err == U_STRING_NOT_TERMINATED_WARNING) {
      out.assign(static_cast<std::size_t>(needed) + 1, '\0');
      continue;
    }
    if (U_FAILURE(err)) return std::string(name);
    out.resize(static_cast<std::size_t>(needed));
    return out;
  }
  return std::string(name);
}

// Bytes from 0x80 up pass through unless they form a C1 pair, so é (C3 A9) survives; such a pair
// becomes one dash, not two.
std::string safe_label(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  for (std::size_t i = 0; i < label.size(); ++i) {
    const auto c = static_cast<unsigned char>(label[i]);
    // C1 controls are U+0080..U+009F, in UTF-8 0xC2 followed by 0x80..0x9F.
    if (c == 0xC2 && i + 1 < label.size()) {
      const auto next = static_cast<unsigned char>(label[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        out.push_back('-');
        ++i;
        continue;
      }
    }
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') {
      out.push_back('-');
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

NameParts split_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

std::string conflict_name(std::string_view name, const PlanContext& ctx) {
  constexpr std::string_view kOpen = " (conflicted copy, ";
  constexpr std::string_view kBetween = ", ";
  constexpr std::string_view kClose = ")";
  // A copy must fit on disk, or its conflict never resolves: the stem gives
  // way first; an extension that would leave too little of it, and a label
  // too long to leave kKeptNameBytes of the name, give way too.
  const std::size_t frame = kOpen.size() + kBetween.size() + ctx.date.size() + kClose.size();
  // Sizes are unsigned: without this clamp, a used count above the limit would wrap to a huge
  // room.
  auto room_after = [](std::size_t used) { return used < kMaxNameBytes ? kMaxNameBytes - used : 0; };
  auto parts = split_extension(name);
  if (parts.extension.size() + kKeptNameBytes + frame > kMaxNameBytes) parts = {name, {}};
  const std::size_t kept = std::min(parts.stem.size(), kKeptNameBytes);
  // The label is cut first, reserving only the kept part of the stem; the stem then gets whatever
  // the cut label leaves, so this order matters.
  const std::string label(utf8_prefix(safe_label(ctx.label), room_after(frame + parts.extension.size() + kept)));
  parts.stem = utf8_prefix(parts.stem, room_after(frame + label.size() + parts.extension.size()));

  std::string out;
  out.reserve(parts.stem.size() + frame + label.size() + parts.extension.size());
  out.append(parts.stem);
  out.append(kOpen);
  out.append(label);
  out.append(kBetween);
  out.append(ctx.date);
  out.append(kClose);
  out.append(parts.extension);
  return out;
}

std::string numbered_name(std::string_view name, int n) {
  const auto parts = split_extension(name);
  std::string out(parts.stem);
  out.push_back(' ');
  out.append(std::to_string(n));
  out.append(parts.extension);
  return out;
}

Result<std::string> free_name(std::string_view name, const Taken& taken) {
  return free_sibling({}, name, taken);
}

Result<std::string> free_sibling(std::string_view folder, std::string_view name, const Taken& taken) {
  auto in_folder = [&](std::string candidate) {
    if (folder.empty()) return candidate;
    std::string path(folder);
    path.push_back('/');
    path.append(candidate);
    return path;
  };
  // The first pass, n = 1, tries the unchanged name.
  for (int n = kFirstNumber - 1; n <= kLastNumber; ++n) {
    std::string candidate = in_folder(n < kFirstNumber ? std::string(name) : numbered_name(name, n));
    // A failing check returns its error here instead of counting as free or taken.
    DRIVE_ASSIGN(bool is_taken, taken(candidate));
    if (!is_taken) return candidate;
  }
  return Error::invalid_value("no free name for " + std::string(name));
}

}  // namespace drive::planner
