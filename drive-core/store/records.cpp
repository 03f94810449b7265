/*
 * Translates the tree, pin kind and operation state enums to the texts the database uses, and
 * parses the last two back. The pin and state texts also appear in the schema's CHECK constraints,
 * so changing one here alone makes writes fail and stored rows unreadable. Parsing is exact and
 * returns an error for other text, with no fallback.
 */
#include "drive/store/records.h"

#include <string>

namespace drive {

std::string_view table_of(Tree tree) {
  switch (tree) {
    case Tree::Remote: return "remote_nodes";
    case Tree::Local: return "local_nodes";
    case Tree::Synced: return "synced_nodes";
  }
  // Reached only for a value the switch does not name; the result is still an existing table.
  return "remote_nodes";
}

std::string_view to_string(PinKind kind) {
  switch (kind) {
    case PinKind::Pinned: return "pinned";
    case PinKind::Cached: return "cached";
    case PinKind::Excluded: return "excluded";
  }
  return "pinned";
}

Result<PinKind> parse_pin_kind(std::string_view text) {
  if (text == "pinned") return PinKind::Pinned;
  if (text == "cached") return PinKind::Cached;
  if (text == "excluded") return PinKind::Excluded;
  // The refused text goes into the message unchanged.
  return Error::invalid_value("pin kind " + std::string(text));
}

std::string_view to_string(OpState state) {
  switch (state) {
    case OpState::Pending: return "pending";
    case OpState::InFlight: return "in_flight";
    case OpState::Unresolved: return "unresolved";
  }
  return "pending";
}

Result<OpState> parse_op_state(std::string_view text) {
  if (text == "pending") return OpState::Pending;
  if (text == "in_flight") return OpState::InFlight;
  if (text == "unresolved") return OpState::Unresolved;
  return Error::invalid_value("op state " + std::string(text));
}

std::ostream& operator<<(std::ostream& os, Tree tree) { return os << table_of(tree); }
std::ostream& operator<<(std::ostream& os, PinKind kind) { return os << to_string(kind); }
std::ostream& operator<<(std::ostream& os, OpState state) { return os << to_string(state); }

}  // namespace drive
