/*
 * Feeds JSON bodies through json::read and RemoteNode::from and checks the flattened result, or
 * the exact error text when the read must fail. The helpers build each body from a valid fixed
 * head plus the members under test, so a case shows only what it varies. The cases cover absent
 * against null members, the choice of modification time, the trashed flag, unknown members and
 * malformed records.
 */
#include "drive/core/remote_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/core/time.h"

namespace drive {
namespace {

// Three distinct ids, so a node, parent and revision id that were swapped would fail the
// comparisons.
const std::string kId = "0190a000-0000-7000-8000-000000000001";
const std::string kParent = "0190a000-0000-7000-8000-000000000002";
const std::string kRev = "0190a000-0000-7000-8000-000000000003";
const std::string kHash = "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";

// An ApiNode body: the fixed head plus the members given.
std::string node_body(const std::string& members) {
  // The head already holds id, kind and version, so passing one of these again makes a duplicate
  // member. The comma is added only when members follow, which keeps the empty case valid JSON.
  return "{\"id\":\"" + kId + "\",\"kind\":\"file\",\"version\":3" + (members.empty() ? "" : "," + members) + "}";
}

// Gives the member with its key, ready for node_body, and holds just the two members a revision
// must have.
std::string revision(const std::string& members) {
  return "\"revision\":{\"id\":\"" + kRev + "\",\"contentHash\":\"" + kHash + "\"" +
         (members.empty() ? "" : "," + members) + "}";
}

// A failed read is reported with its body, and a default RemoteNode is returned so that the
// caller's remaining checks still run.
RemoteNode convert(const std::string& body) {
  auto api = json::read<ApiNode>(body);
  EXPECT_TRUE(api.ok()) << body << ": " << api.error();
  return api.ok() ? RemoteNode::from(*api) : RemoteNode{};
}

TEST(RemoteNode, FullRecord) {
  // The revision's createdAt and the node's updatedAt differ by a month, so the check of
  // modified_at also shows which of them was used.
  RemoteNode r = convert(node_body("\"parentId\":\"" + kParent + "\",\"name\":\"a.txt\"," +
                                   revision("\"size\":42,\"mimeType\":\"text/plain\",\"createdAt\":\"2024-05-01T10:00:00.250Z\"") +
                                   ",\"trashedAt\":null,\"updatedAt\":\"2024-06-01T00:00:00Z\""));
  EXPECT_EQ(r.node.id.to_string(), kId);
  ASSERT_TRUE(r.node.parent_id.has_value());
  EXPECT_EQ(r.node.parent_id->to_string(), kParent);
  EXPECT_EQ(r.node.name, "a.txt");
  EXPECT_EQ(r.node.kind, NodeKind::File);
  EXPECT_EQ(r.node.version, 3);
  ASSERT_TRUE(r.node.content_hash.has_value());
  EXPECT_EQ(r.node.content_hash->to_hex(), kHash);
  ASSERT_TRUE(r.node.revision_id.has_value());
  EXPECT_EQ(r.node.revision_id->to_string(), kRev);
  EXPECT_EQ(r.size, 42);
  // The expected value comes from the same parser, so this checks the source of the time, not how
  // the parser works.
  EXPECT_EQ(r.modified_at, time::parse_rfc3339("2024-05-01T10:00:00.250Z"));
  EXPECT_FALSE(r.trashed);
}

TEST(RemoteNode, OptionalMembers) {
  // No name: empty; no parent or null parent: none; null revision: no content.
  RemoteNode bare = convert(node_body(""));
  EXPECT_EQ(bare.node.name, "");
  EXPECT_FALSE(bare.node.parent_id.has_value());
  EXPECT_FALSE(bare.node.content_hash.has_value());
  EXPECT_FALSE(bare.node.revision_id.has_value());
  EXPECT_FALSE(bare.size.has_value());
  EXPECT_FALSE(bare.modified_at.has_value());
  EXPECT_FALSE(bare.trashed);

  // Explicit nulls must give the same whole record as absent members.
  EXPECT_EQ(convert(node_body("\"parentId\":null,\"revision\":null")), bare);

  // A revision without a size has size 0, whereas a node without a revision has no size at all.
  RemoteNode sized = convert(node_body(revision("")));
  EXPECT_EQ(sized.size, 0);
  EXPECT_TRUE(sized.node.content_hash.has_value());
}

TEST(RemoteNode, ModificationTimeSource) {
  const std::string created = "\"createdAt\":\"2024-05-01T10:00:00Z\"";
  const std::string updated = "\"updatedAt\":\"2024-06-01T00:00:00Z\"";
  const auto created_ms = time::parse_rfc3339("2024-05-01T10:00:00Z");
  const auto updated_ms = time::parse_rfc3339("2024-06-01T00:00:00Z");
  // The members given to node_body, and the time expected from them, or none.
  struct Case {
    std::string members;
    std::optional<std::int64_t> modified_at;
  };
  const std::vector<Case> cases = {
      {revision(created) + "," + updated, created_ms},
      // A createdAt that does not parse is not replaced by updatedAt.
      {revision("\"createdAt\":\"yesterday\"") + "," + updated, std::nullopt},
      {revision("\"createdAt\":null") + "," + updated, updated_ms},
      {revision("") + "," + updated, updated_ms},
      {updated, updated_ms},
      {"\"updatedAt\":\"2024-06-01\"", std::nullopt},
      {"\"updatedAt\":null", std::nullopt},
  };
  // The members are printed on a mismatch, since the loop's line alone does not tell which row
  // failed.
  for (const auto& c : cases) EXPECT_EQ(convert(node_body(c.members)).modified_at, c.modified_at) << c.members;
}

TEST(RemoteNode, TrashedWhenTrashedAtHoldsAnyText) {
  EXPECT_TRUE(convert(node_body("\"trashedAt\":\"2024-05-01T10:00:00Z\"")).trashed);
  EXPECT_TRUE(convert(node_body("\"trashedAt\":\"not a time\"")).trashed);
  EXPECT_TRUE(convert(node_body("\"trashedAt\":\"\"")).trashed);
  EXPECT_FALSE(convert(node_body("\"trashedAt\":null")).trashed);
}

TEST(RemoteNode, UnknownMembersOfAnyShapeAreSkipped) {
  // Member names are matched by case: "Name" is skipped like the other unknown ones, so the name
  // keeps its empty default.
  RemoteNode r = convert(node_body("\"shares\":[{\"id\":1},[2]],\"owner\":{\"name\":null},\"Name\":\"X\""));
  EXPECT_EQ(r.node.name, "");
}

TEST(RemoteNode, RecordFailures) {
  struct Case {
    std::string body;
    std::string message;
  };
  // Each row breaks one rule. For example, the version 4 row follows the head's version 3 and so
  // fails as a duplicate, and a null name fails although a missing one would be read as empty.
  const std::vector<Case> cases = {
      {node_body("\"name\":null"), "invalid type: null, expected a string"},
      {"{\"kind\":\"file\",\"version\":3}", "missing field `id`"},
      {"{\"id\":\"" + kId + "\",\"version\":3}", "missing field `kind`"},
      {"{\"id\":\"" + kId + "\",\"kind\":\"file\"}", "missing field `version`"},
      {node_body("\"version\":4"), "duplicate field `version`"},
      {"{\"id\":\"" + kId + "\",\"kind\":\"file\",\"version\":3.5}", "invalid type: floating point, expected i64"},
      {"{\"id\":\"" + kId + "\",\"kind\":\"link\",\"version\":3}", "unknown variant, expected `folder` or `file`"},
      {"[]", "invalid type: sequence, expected struct ApiNode"},
      {node_body("\"revision\":[]"), "invalid type: sequence, expected struct ApiRevision"},
      {node_body("\"revision\":{\"id\":\"" + kRev + "\"}"), "missing field `contentHash`"},
      {node_body("\"revision\":{\"contentHash\":\"" + kHash + "\"}"), "missing field `id`"},
      {node_body(revision("\"size\":null")), "invalid type: null, expected i64"},
      {node_body(revision("\"mimeType\":null")), "invalid type: null, expected a string"},
      {node_body("\"revision\":{\"id\":\"" + kRev + "\",\"contentHash\":\"00\"}"), "invalid hash: 00"},
  };
  for (const auto& c : cases) {
    auto r = json::read<ApiNode>(c.body);
    // Stops the test here if a body is accepted, because the checks below need an error to look
    // at.
    ASSERT_FALSE(r.ok()) << c.body;
    EXPECT_TRUE(r.error().is(ErrorKind::Serialization));
    EXPECT_EQ(r.error().text(), c.message) << c.body;
  }
}

}  // namespace
}  // namespace drive
