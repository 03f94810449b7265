/*
 * Parses version text and orders the results. Parsing peels the text from the back: build metadata
 * after the first plus, then the pre-release after the first remaining dash, then exactly three
 * numbers; one bad piece rejects the whole text. Comparison runs from the major number down and
 * stops at the first difference, with one list routine serving both pre-release and build
 * identifiers.
 */
#include "update/semver.h"

#include <algorithm>
#include <charconv>

namespace drive::update {

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Refuses signs, leading zeros and values past 64 bits; a lone 0 passes.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// An empty identifier fails the character check, so "a..b" and "a." are refused. The flag bans 01
// in a pre-release, while build metadata may hold it.
std::optional<std::vector<std::string>> identifiers(std::string_view s, bool numeric_without_zeros) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    const std::string_view id = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    if (!identifier_chars(id)) return std::nullopt;
    if (numeric_without_zeros && all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
    out.emplace_back(id);
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

// Digit-only identifiers by value: strip leading zeros, then longer is larger.
std::strong_ordering numeric(std::string_view a, std::string_view b) {
  auto strip = [](std::string_view s) {
    while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);
    return s;
  };
  const std::string_view x = strip(a);
  const std::string_view y = strip(b);
  // With leading zeros gone, length decides before digits do, so 10 beats 9 and no conversion can
  // overflow.
  if (x.size() != y.size()) return x.size() <=> y.size();
  if (auto c = x.compare(y); c != 0) return c <=> 0;
  return a.size() <=> b.size();  // equal value: the shorter text first
}

std::strong_ordering identifier(std::string_view a, std::string_view b) {
  const bool na = all_digits(a);
  const bool nb = all_digits(b);
  if (na && nb) return numeric(a, b);
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering list(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (auto c = identifier(a[i], b[i]); c != 0) return c;
  return a.size() <=> b.size();
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  Version v;
  std::string_view rest = text;
  // The plus is cut first because build metadata may contain dashes: 1.2.3+a-b has no pre-release.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    auto build = identifiers(rest.substr(plus + 1), false);
    if (!build) return std::nullopt;
    v.build = std::move(*build);
    rest = rest.substr(0, plus);
  }
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    auto pre = identifiers(rest.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    v.pre = std::move(*pre);
    rest = rest.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    const auto dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto n = number(rest.substr(0, dot));
    if (!n) return std::nullopt;
    *parts[i] = *n;
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  }
  return v;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // Two releases both have empty lists here, which compare equal and leave the decision to the
  // build metadata.
  if (auto c = list(a.pre, b.pre); c != 0) return c;
  return list(a.build, b.build);
}

}  // namespace drive::update
