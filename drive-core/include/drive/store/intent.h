// Intent: one thing a user asks of a drive outside the engine's planning,
// written into the drive's store by Store::intend. Plain value.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "drive/core/ids.h"
#include "drive/store/records.h"

namespace drive {

namespace intent {

// Create the node's pin with `kind`, or refresh an existing one (a pinned
// request also turns an existing pin of any kind into pinned).
struct Pin {
  NodeId node;
  PinKind kind = PinKind::Pinned;
  friend bool operator==(const Pin&, const Pin&) = default;
};
// Remove the node's pin if it is of kind pinned.
struct Unpin {
  NodeId node;
  friend bool operator==(const Unpin&, const Unpin&) = default;
};
// Remove every pin of kind pinned.
struct UnpinAll {
  friend bool operator==(const UnpinAll&, const UnpinAll&) = default;
};
// Set the pin's last use to now.
struct Touch {
  NodeId node;
  friend bool operator==(const Touch&, const Touch&) = default;
};
// Queue one import (its own created_at is stored).
struct Import {
  drive::Import import;
  friend bool operator==(const Import&, const Import&) = default;
};
// Queue the node for the runner's discard step.
struct Discard {
  NodeId node;
  friend bool operator==(const Discard&, const Discard&) = default;
};
struct Hold {
  NodeId node;
  friend bool operator==(const Hold&, const Hold&) = default;
};
struct Unhold {
  NodeId node;
  friend bool operator==(const Unhold&, const Unhold&) = default;
};
// Make exactly these nodes the drive's excluded nodes.
struct Exclude {
  std::vector<NodeId> ids;
  friend bool operator==(const Exclude&, const Exclude&) = default;
};

using Variant = std::variant<Pin, Unpin, UnpinAll, Touch, Import, Discard, Hold, Unhold, Exclude>;

}  // namespace intent

struct Intent {
  using Pin = intent::Pin;
  using Unpin = intent::Unpin;
  using UnpinAll = intent::UnpinAll;
  using Touch = intent::Touch;
  using Import = intent::Import;
  using Discard = intent::Discard;
  using Hold = intent::Hold;
  using Unhold = intent::Unhold;
  using Exclude = intent::Exclude;

  intent::Variant value;

  template <class T>
  requires std::is_constructible_v<intent::Variant, T&&> &&
      (!std::is_same_v<std::remove_cvref_t<T>, Intent>)Intent(T&& i)
      : value(std::forward<T>(i)) {}  // NOLINT: implicit on purpose

  friend bool operator==(const Intent&, const Intent&) = default;
};

}  // namespace drive
