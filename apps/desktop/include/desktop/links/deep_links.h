// The billing-return links and their queue.
//
// A link is accepted only in the form
//   ulo-drive://billing[/...]?organization={uuid}&checkout={uuid}[&canceled=1]
// (at most 512 bytes; pieces in any order, empty pieces skipped, each key
// once, values taken as they are, UUIDs of either case stored in lower
// case). Anything else is `Rejected`, and each rejection writes one line
// "deep link ignored: {rendering}" to standard error.
//
// DeepLinks keeps the accepted links, oldest first, at most 8 after every
// `accept`, never two equal ones. Any thread; one mutex, held for a whole
// `accept` (its error lines included) or `take`.
#pragma once

#include <cstddef>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "drive/core/json.h"

namespace drive::links {

struct DeepLink {
  std::string organization_id;
  std::string checkout_id;
  bool canceled = false;
  friend bool operator==(const DeepLink&, const DeepLink&) = default;
};

// {"kind":"checkoutReturn","organizationId","checkoutId","canceled"}.
void to_json(json::Json& j, const DeepLink& link);

struct Rejected {
  enum class Kind { TooLong, Scheme, Target, Parameter, Missing };
  Kind kind = Kind::TooLong;
  std::string text;  // the key (Parameter) or the missing name (Missing)
  friend bool operator==(const Rejected&, const Rejected&) = default;

  // `TooLong`, `Scheme`, `Target`, `Parameter("key")`, `Missing("name")`,
  // with `"` and `\` escaped by a backslash and control characters escaped.
  std::string render() const;
};

std::variant<DeepLink, Rejected> read_link(std::string_view text);

class DeepLinks {
 public:
  static constexpr std::size_t kKept = 8;

  explicit DeepLinks(std::FILE* errors = stderr) : errors_(errors) {}

  // The number of links newly queued.
  std::size_t accept(const std::vector<std::string>& texts);
  // The whole queue, oldest first; leaves it empty.
  std::vector<DeepLink> take();

 private:
  std::FILE* errors_;
  std::mutex mutex_;
  std::deque<DeepLink> queue_;
};

}  // namespace drive::links
