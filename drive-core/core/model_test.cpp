/*
 * Tests the JSON form of NodeState, its equality, and the texts of the enums. Two sample nodes
 * carry most of the work: full_node sets each member, and bare_node leaves the optionals empty.
 * They are written, compared with exact text and read back, while separate tables hold the inputs
 * that must fail, with their messages.
 */
#include "drive/core/model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drive {
namespace {

// The three ids differ in their last digit alone, so a mix-up between id, parent and revision
// shows up in a comparison.
const char* kId = "0190a000-0000-7000-8000-000000000001";
const char* kParent = "0190a000-0000-7000-8000-000000000002";
const char* kRev = "0190a000-0000-7000-8000-000000000003";
const char* kHash = "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";

NodeState full_node() {
  NodeState n;
  n.id = NodeId::from_str(kId).value();
  n.parent_id = NodeId::from_str(kParent).value();
  // The quotes force escaping in the written text, and the negative version below shows that the
  // sign is kept.
  n.name = "Report \"Q1\".txt";
  n.kind = NodeKind::File;
  n.content_hash = ContentHash::from_hex(kHash).value();
  n.revision_id = RevisionId::from_str(kRev).value();
  n.version = -4;
  return n;
}

// parent_id, content_hash and revision_id are left unset, which must come out as null.
NodeState bare_node() {
  NodeState n;
  n.id = NodeId::from_str(kId).value();
  n.name = "root";
  n.kind = NodeKind::Folder;
  n.version = 0;
  return n;
}

TEST(NodeStateJson, WritesEveryMemberInOrderWithNulls) {
  // Comparing the whole text also fixes the order of the members and the absence of white space.
  EXPECT_EQ(json::write(full_node()).value(),
            std::string("{\"id\":\"") + kId + "\",\"parent_id\":\"" + kParent +
                "\",\"name\":\"Report \\\"Q1\\\".txt\",\"kind\":\"file\",\"content_hash\":\"" + kHash +
                "\",\"revision_id\":\"" + kRev + "\",\"version\":-4}");
  EXPECT_EQ(json::write(bare_node()).value(),
            std::string("{\"id\":\"") + kId +
                "\",\"parent_id\":null,\"name\":\"root\",\"kind\":\"folder\",\"content_hash\":null,"
                "\"revision_id\":null,\"version\":0}");
}

TEST(NodeStateJson, ReadsBackAndTakesMissingOptionalsAsAbsent) {
  for (const NodeState& n : {full_node(), bare_node()}) {
    auto back = json::read<NodeState>(json::write(n).value());
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, n);
  }
  // The members come in another order, the optionals are missing and two members are unknown. The
  // result must still equal bare_node, whose own text has nulls there, so missing and null mean
  // the same.
  auto sparse = json::read<NodeState>(std::string("{\"version\":0,\"kind\":\"folder\",\"name\":\"root\",\"id\":\"") +
                                      kId + "\",\"size\":12,\"extra\":{\"a\":[]}}");
  ASSERT_TRUE(sparse.ok()) << sparse.error();
  EXPECT_EQ(*sparse, bare_node());
}

TEST(NodeStateJson, ReadingFailures) {
  const std::string id = std::string("\"id\":\"") + kId + "\"";
  struct Case {
    std::string text;
    std::string message;
  };
  // Apart from the rows that are no object at all, each row has one fault in an otherwise complete
  // node, so the message can come from nowhere else. The repeated name is caught while parsing,
  // before a member is read. `File` has the right type but the wrong letter case, while 0 already
  // fails as a non-string.
  const std::vector<Case> cases = {
      {"{" + id + ",\"name\":\"a\",\"kind\":\"file\"}", "missing field `version`"},
      {"{\"name\":\"a\",\"kind\":\"file\",\"version\":1}", "missing field `id`"},
      {"{" + id + ",\"kind\":\"file\",\"version\":1}", "missing field `name`"},
      {"{" + id + ",\"name\":\"a\",\"version\":1}", "missing field `kind`"},
      {"{" + id + ",\"name\":\"a\",\"kind\":\"file\",\"version\":1,\"name\":\"b\"}", "duplicate field `name`"},
      {"\"a\"", "invalid type: string, expected struct NodeState"},
      {"[]", "invalid type: sequence, expected struct NodeState"},
      {"null", "invalid type: null, expected struct NodeState"},
      {"{" + id + ",\"name\":\"a\",\"kind\":\"File\",\"version\":1}", "unknown variant, expected `folder` or `file`"},
      {"{" + id + ",\"name\":\"a\",\"kind\":0,\"version\":1}", "invalid type: integer, expected enum NodeKind"},
      {"{" + id + ",\"name\":\"a\",\"kind\":\"file\",\"version\":\"1\"}", "invalid type: string, expected i64"},
      {"{" + id + ",\"name\":\"a\",\"kind\":\"file\",\"version\":1,\"content_hash\":\"ABC\"}", "invalid hash: ABC"},
      {"{" + id + ",\"name\":\"a\",\"kind\":\"file\",\"version\":1,\"revision_id\":7}",
       "invalid type: integer, expected a formatted UUID string"},
  };
  for (const auto& c : cases) {
    auto r = json::read<NodeState>(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_TRUE(r.error().is(ErrorKind::Serialization));
    EXPECT_EQ(r.error().text(), c.message) << c.text;
  }
}

TEST(NodeState, EqualityCoversEveryField) {
  const NodeState base = full_node();
  // One copy for each of the seven members, each changed in that member alone. If equality skipped
  // a member, its copy would still equal base. A new member needs another copy here.
  std::vector<NodeState> changed(7, base);
  changed[0].id = NodeId::from_str(kParent).value();
  changed[1].parent_id.reset();
  // Only the first letter's case differs, so names are compared exactly.
  changed[2].name = "report \"Q1\".txt";
  changed[3].kind = NodeKind::Folder;
  changed[4].content_hash.reset();
  changed[5].revision_id = RevisionId::from_str(kId).value();
  changed[6].version = 5;
  NodeState copy = base;
  EXPECT_EQ(copy, base);
  // A failure prints the node as JSON through the model's stream operator, which shows the member
  // concerned.
  for (const auto& c : changed) EXPECT_NE(c, base) << c;
}

TEST(Model, EnumTexts) {
  EXPECT_EQ(to_string(NodeKind::Folder), "folder");
  EXPECT_EQ(to_string(NodeKind::File), "file");
  EXPECT_EQ(parse_node_kind("file").value(), NodeKind::File);
  // Letter case counts: `Folder` is not the text that to_string gives.
  EXPECT_FALSE(parse_node_kind("Folder").ok());

  EXPECT_EQ(to_string(ConflictReason::Edit), "edit");
  EXPECT_EQ(to_string(ConflictReason::Name), "name");
  EXPECT_EQ(parse_conflict_reason("name").value(), ConflictReason::Name);
  EXPECT_FALSE(parse_conflict_reason("Edit").ok());
  EXPECT_EQ(json::read<ConflictReason>("\"edit\"").value(), ConflictReason::Edit);
  // The trailing space is inside the string, so it is part of the value and is not trimmed.
  EXPECT_FALSE(json::read<ConflictReason>("\"edit \"").ok());
}

TEST(Model, ChangeOpReadsTheSixTextsOnly) {
  const std::vector<std::pair<std::string, ChangeOp>> known = {
      {"create", ChangeOp::Create}, {"update", ChangeOp::Update},   {"move", ChangeOp::Move},
      {"trash", ChangeOp::Trash},   {"restore", ChangeOp::Restore}, {"purge", ChangeOp::Purge},
  };
  // Each pair is checked both ways, from value to text and from JSON text back to the value.
  for (const auto& [text, op] : known) {
    EXPECT_EQ(to_string(op), text);
    auto r = json::read<ChangeOp>("\"" + text + "\"");
    ASSERT_TRUE(r.ok()) << text;
    EXPECT_EQ(*r, op);
  }
  // The first three are strings with no matching operation; 1 and null are refused earlier for not
  // being strings. Both paths must end in the same error kind.
  for (const char* text : {"\"Create\"", "\"delete\"", "\"\"", "1", "null"}) {
    auto r = json::read<ChangeOp>(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_TRUE(r.error().is(ErrorKind::Serialization));
  }
  EXPECT_EQ(json::read<ChangeOp>("\"delete\"").error().text(),
            "unknown variant, expected one of `create`, `update`, `move`, `trash`, `restore`, `purge`");
}

}  // namespace
}  // namespace drive
