// Spreading a batch's placements over their folders.
#include "folder_spread.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace drive {
namespace {

// "a1 a2 b1 - c1": each word one operation, its letter its folder ("-" none).
std::string spread(const std::string& words) {
  std::vector<PendingOp> ops;
  std::map<OpId, std::string> names;
  std::map<char, NodeId> folders;
  std::istringstream in(words);
  for (std::string w; in >> w;) {
    PendingOp op;
    names[op.id] = w;
    if (w != "-" && !folders.count(w[0])) folders[w[0]] = NodeId::generate();
    ops.push_back(std::move(op));
  }
  runner::spread_by_folder(ops, [&](const PendingOp& op) -> std::optional<NodeId> {
    const std::string& w = names.at(op.id);
    if (w == "-") return std::nullopt;
    return folders.at(w[0]);
  });
  std::string out;
  for (const PendingOp& op : ops) out += (out.empty() ? "" : " ") + names.at(op.id);
  return out;
}

TEST(FolderSpread, RoundsOverFoldersEachKeepingItsOrder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"a1", "a1"},
      {"a1 a2 a3", "a1 a2 a3"},
      {"a1 a2 a3 b1 b2 c1", "a1 b1 c1 a2 b2 a3"},
      {"b1 a1 b2 a2", "b1 a1 b2 a2"},
      // An operation without a folder stays, and the runs beside it are
      // spread apart: nothing crosses it.
      {"a1 a2 b1 - a3 a4 b2", "a1 b1 a2 - a3 b2 a4"},
      {"- a1 a2 b1 b2 -", "- a1 b1 a2 b2 -"},
      {"- -", "- -"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(spread(in), want) << in;
}

}  // namespace
}  // namespace drive
