/*
 * Prints a Write as the bare name of the alternative it holds, without its contents.
 */
#include "drive/store/write_set.h"

#include <array>
#include <string_view>

namespace drive {

std::ostream& operator<<(std::ostream& os, const Write& write) {
  // Entries must follow the order of the alternatives in value; a new alternative needs its name
  // at the same index.
  static constexpr std::array<std::string_view, 15> kNames = {
      "AddCounts",    "UpsertNode",    "DeleteNode", "DeleteNodeIfNotNewer", "ClearTree", "SetCursor",
      "PutOp",        "DeleteOp",      "PutEntry",   "DeleteEntry",          "PutPin",    "DropPin",
      "DeleteImport", "DeleteDiscard", "DeleteHeld"};
  return os << kNames[write.value.index()];
}

}  // namespace drive
