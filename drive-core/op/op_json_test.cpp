/*
 * Pins the stored JSON form of operations from both sides. Golden records check the exact text
 * written for each kind and that it reads back equal; further tables check which looser shapes are
 * accepted and which records are refused with which message. The expected texts are assembled by
 * hand from the fixture's numbers instead of by the writer, so an error shared by writer and
 * reader still shows. Because texts are compared as strings, member order and spacing are part of
 * the format being tested.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/op/op.h"
#include "op_fixture.h"

namespace drive {
namespace {

using namespace op_testing;

// The id as a JSON string, with its quotes included.
std::string id(int n) { return "\"" + node(n).to_string() + "\""; }

// Must mirror file() in the fixture: parent 100, the same hash and revision 200 + n. The name is
// pasted in unescaped, so it may not hold quotes, backslashes or control characters.
std::string file_json(int n, const std::string& name, std::int64_t version) {
  return "{\"id\":" + id(n) + ",\"parent_id\":" + id(100) + ",\"name\":\"" + name + "\",\"kind\":\"file\"," +
         "\"content_hash\":\"" + kHash + "\",\"revision_id\":" + id(200 + n) +
         ",\"version\":" + std::to_string(version) + "}";
}

// The text for folder(): the unset hash and revision appear as null and are not left out, and the
// version is the fixed 1.
std::string folder_json(int n, const std::string& name) {
  return "{\"id\":" + id(n) + ",\"parent_id\":" + id(100) + ",\"name\":\"" + name +
         "\",\"kind\":\"folder\",\"content_hash\":null,\"revision_id\":null,\"version\":1}";
}

// One operation and the exact text it has to produce.
struct Golden {
  Op op;
  std::string text;
};

// Kinds with an optional member or an enum have more than one row: upload with and without a base
// revision, move_remote with and without a parent, conflict_rename with both reasons. In the
// conflict_copy row the remote record has version 6 and the local one 5, so swapping the two would
// change the text.
std::vector<Golden> goldens() {
  const NodeState f1 = file(1, "a.txt", 5);
  const std::string f1j = file_json(1, "a.txt", 5);
  return {
      {Op::CreateRemote{folder(2, "Docs")}, "{\"type\":\"create_remote\",\"node\":" + folder_json(2, "Docs") + "}"},
      {Op::CreateLocal{f1}, "{\"type\":\"create_local\",\"node\":" + f1j + "}"},
      {Op::Upload{f1, revision(300)},
       "{\"type\":\"upload\",\"node\":" + f1j + ",\"base_revision_id\":" + id(300) + "}"},
      {Op::Upload{f1, std::nullopt}, "{\"type\":\"upload\",\"node\":" + f1j + ",\"base_revision_id\":null}"},
      {Op::Download{f1}, "{\"type\":\"download\",\"node\":" + f1j + "}"},
      {Op::MoveRemote{node(1), node(3), "b.txt", -7},
       "{\"type\":\"move_remote\",\"id\":" + id(1) + ",\"parent_id\":" + id(3) +
           ",\"name\":\"b.txt\",\"if_version\":-7}"},
      {Op::MoveRemote{node(1), std::nullopt, "b.txt", 8},
       "{\"type\":\"move_remote\",\"id\":" + id(1) + ",\"parent_id\":null,\"name\":\"b.txt\",\"if_version\":8}"},
      {Op::MoveLocal{node(1), node(3), "c.txt"},
       "{\"type\":\"move_local\",\"id\":" + id(1) + ",\"parent_id\":" + id(3) + ",\"name\":\"c.txt\"}"},
      {Op::DeleteRemote{node(1), 9}, "{\"type\":\"delete_remote\",\"id\":" + id(1) + ",\"if_version\":9}"},
      {Op::DeleteLocal{node(1)}, "{\"type\":\"delete_local\",\"id\":" + id(1) + "}"},
      {Op::ConflictCopy{file(1, "a.txt", 6), f1, "a (conflict).txt"},
       "{\"type\":\"conflict_copy\",\"remote\":" + file_json(1, "a.txt", 6) + ",\"local\":" + f1j +
           ",\"conflict_name\":\"a (conflict).txt\"}"},
      {Op::MarkSynced{f1}, "{\"type\":\"mark_synced\",\"node\":" + f1j + "}"},
      {Op::ForgetSynced{node(1)}, "{\"type\":\"forget_synced\",\"id\":" + id(1) + "}"},
      {Op::RestoreRemote{f1}, "{\"type\":\"restore_remote\",\"node\":" + f1j + "}"},
      {Op::Adopt{f1, file(4, "a.txt", 2)},
       "{\"type\":\"adopt\",\"local\":" + f1j + ",\"remote\":" + file_json(4, "a.txt", 2) + "}"},
      {Op::ConflictRename{node(1), "a (2).txt", node(4), ConflictReason::Name},
       "{\"type\":\"conflict_rename\",\"id\":" + id(1) + ",\"name\":\"a (2).txt\",\"conflict_of\":" + id(4) +
           ",\"reason\":\"name\"}"},
      {Op::ConflictRename{node(1), "a (2).txt", node(4), ConflictReason::Edit},
       "{\"type\":\"conflict_rename\",\"id\":" + id(1) + ",\"name\":\"a (2).txt\",\"conflict_of\":" + id(4) +
           ",\"reason\":\"edit\"}"},
      {Op::Evict{node(1)}, "{\"type\":\"evict\",\"id\":" + id(1) + "}"},
  };
}

TEST(OpJson, EveryKindWritesGoldenTextAndReadsBackEqual) {
  // One flag per kind, set as its golden is met, so that a kind added without a golden fails the
  // test at the end.
  std::vector<bool> seen(kOpKindCount, false);
  for (const auto& g : goldens()) {
    SCOPED_TRACE(g.text);
    // Set before the ASSERT lines, which leave the whole test at the first failure.
    seen[static_cast<std::size_t>(g.op.kind())] = true;
    auto written = op::write(g.op);
    ASSERT_TRUE(written.ok()) << written.error();
    // Checked apart from reading back: a renamed member would still survive a round trip, but
    // would break records that are already stored.
    EXPECT_EQ(*written, g.text);
    // Reads the golden text and not the freshly written one, so the reader is tested even when the
    // writer differs.
    auto back = op::read(g.text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, g.op);
  }
  for (std::size_t i = 0; i < kOpKindCount; ++i) EXPECT_TRUE(seen[i]) << "no golden for " << to_string(kOpKinds[i]);
}

// Covers reading only. These texts are not what the writer produces, so writing the result again
// would give a different text.
TEST(OpJson, LenientShapesReadToTheSameOp) {
  const std::string f1j = file_json(1, "a.txt", 5);
  // The text to read and the operation it must give.
  struct Case {
    std::string text;
    Op expected;
  };
  const std::vector<Case> cases = {
      // Optional members may be missing.
      {"{\"type\":\"upload\",\"node\":" + f1j + "}", Op::Upload{file(1, "a.txt", 5), std::nullopt}},
      {"{\"type\":\"move_remote\",\"id\":" + id(1) + ",\"name\":\"b\",\"if_version\":1}",
       Op::MoveRemote{node(1), std::nullopt, "b", 1}},
      {"{\"type\":\"move_local\",\"id\":" + id(1) + ",\"name\":\"b\"}", Op::MoveLocal{node(1), std::nullopt, "b"}},
      // "type" anywhere, members in any order, white space around the value.
      {" \n{\"if_version\":3,\"id\":" + id(1) + ",\"type\":\"delete_remote\"}\t\r\n ", Op::DeleteRemote{node(1), 3}},
      // A nested record with missing optionals and an unknown member.
      {"{\"type\":\"mark_synced\",\"node\":{\"version\":2,\"kind\":\"folder\",\"name\":\"D\",\"id\":" + id(2) +
           ",\"extra\":[1]}}",
       Op::MarkSynced{[] {
         // Built by hand because folder() sets parent 100, while this record has no parent_id and
         // must read back with it unset.
         NodeState s;
         s.id = node(2);
         s.name = "D";
         s.kind = NodeKind::Folder;
         s.version = 2;
         return s;
       }()}},
      // The array form: kind name, then every field in stored order.
      {"[\"move_remote\"," + id(1) + ",null,\"b\",4]", Op::MoveRemote{node(1), std::nullopt, "b", 4}},
      {"[\"conflict_rename\"," + id(1) + ",\"n\"," + id(4) + ",\"edit\"]",
       Op::ConflictRename{node(1), "n", node(4), ConflictReason::Edit}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = op::read(c.text);
    ASSERT_TRUE(read.ok()) << read.error();
    // Equality covers the optional members too, so a missing parent_id has to come back as empty
    // and not as some default id.
    EXPECT_EQ(*read, c.expected);
  }
}

// The input holds a "node", which belongs to other kinds, beside the "id" that delete_local uses.
// An Op has no place to keep either extra, so they are gone once it is written again.
TEST(OpJson, UnknownMembersAreReadPastAndDroppedOnRewrite) {
  // Fields of another kind and members of no kind alike.
  auto read = op::read("{\"node\":" + folder_json(2, "x") + ",\"type\":\"delete_local\",\"zzz\":null,\"id\":" + id(1) + "}");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, Op(Op::DeleteLocal{node(1)}));
  // The order is also back to the stored one: "type" came second in the input and is first here.
  EXPECT_EQ(op::write(*read).value(), "{\"type\":\"delete_local\",\"id\":" + id(1) + "}");
}

TEST(OpJson, TextsAreEscapedOnWritingAndReadBackUnchanged) {
  // Holds a quote, a backslash, a slash, a newline, a tab, two further control characters and
  // multi-byte UTF-8. The space after \x1f is part of the name and also ends the escape, which
  // would otherwise take the "d" as another hex digit.
  const std::string name = "q\"b\\s/\n\t\x01\x1f d\xc3\xa9j\xc3\xa0 \xe6\x97\xa5\xf0\x9f\x93\x81";
  Op op = Op::MoveLocal{node(1), node(3), name};
  auto written = op::write(op);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(*written, "{\"type\":\"move_local\",\"id\":" + id(1) + ",\"parent_id\":" + id(3) +
                          ",\"name\":\"q\\\"b\\\\s/\\n\\t\\u0001\\u001f d\xc3\xa9j\xc3\xa0 \xe6\x97\xa5\xf0\x9f\x93\x81\"}");
  auto back = op::read(*written);
  ASSERT_TRUE(back.ok()) << back.error();
  // Looks at the stored name itself, so the check rests on its bytes and not on comparing two
  // written texts.
  const auto* moved = back->get_if<Op::MoveLocal>();
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->name, name);
}

TEST(OpJson, InvalidUtf8NameIsASerializationErrorNotACrash) {
  // The byte 0xff cannot occur in UTF-8, so the strict writer has to refuse the name. The error
  // must come back in the Result, not as an exception.
  auto written = op::write(Op::MoveLocal{node(1), node(3), "bad\xff"});
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(written.error().is(ErrorKind::Serialization));
}

TEST(OpJson, ExtremeVersionsRoundTrip) {
  // The largest value, 9223372036854775807, has no exact double, so a number that passed through
  // floating point on the way would come back changed. One more than that is among the refused
  // records further down.
  for (std::int64_t v : {std::numeric_limits<std::int64_t>::min(), std::int64_t{-1}, std::int64_t{0},
                         std::numeric_limits<std::int64_t>::max()}) {
    Op op = Op::DeleteRemote{node(1), v};
    // The temporary text lives until the end of this statement, so the view that op::read receives
    // stays valid while it is parsed.
    auto back = op::read(op::write(op).value());
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, op);
  }
}

// Written out instead of built from kOpKinds, so renaming or reordering a kind makes the messages
// differ from this list.
std::string all_kinds() {
  return "one of `create_remote`, `create_local`, `upload`, `download`, `move_remote`, `move_local`, "
         "`delete_remote`, `delete_local`, `conflict_copy`, `mark_synced`, `forget_synced`, `restore_remote`, "
         "`adopt`, `conflict_rename`, `evict`";
}

// Compares whole messages, so a change of wording in the reader fails here as well. The order of
// checks matters too: the nested node with two "name" members also lacks "kind" and "version", yet
// the duplicate is what must be reported.
TEST(OpJson, ReaderRefusesBadRecordsWithItsMessage) {
  const std::string f1j = file_json(1, "a.txt", 5);
  // An object left open on purpose: each case that uses it adds the closing brace, with or without
  // a "reason" member before it.
  const std::string rename_head = "{\"type\":\"conflict_rename\",\"id\":" + id(1) + ",\"name\":\"n\",\"conflict_of\":" + id(4);
  // The text to refuse and the full error text expected for it.
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      // Missing members.
      {"{\"id\":" + id(1) + "}", "missing field `type`"},
      {"{\"type\":\"download\"}", "missing field `node`"},
      {rename_head + "}", "missing field `reason`"},
      {"{\"type\":\"delete_remote\",\"id\":" + id(1) + "}", "missing field `if_version`"},
      {"{\"type\":\"download\",\"node\":{\"id\":" + id(1) + ",\"name\":\"a\",\"kind\":\"file\"}}",
       "missing field `version`"},
      // Members given twice, "type" included.
      {"{\"type\":\"evict\",\"id\":" + id(1) + ",\"type\":\"evict\"}", "duplicate field `type`"},
      {"{\"type\":\"evict\",\"id\":" + id(1) + ",\"id\":" + id(2) + "}", "duplicate field `id`"},
      {"{\"type\":\"download\",\"node\":{\"id\":" + id(1) + ",\"name\":\"a\",\"name\":\"b\"}}",
       "duplicate field `name`"},
      // Kind names match exactly.
      {"{\"type\":\"Upload\",\"node\":" + f1j + "}", "unknown variant `Upload`, expected " + all_kinds()},
      {"{\"type\":\"upload \",\"node\":" + f1j + "}", "unknown variant `upload `, expected " + all_kinds()},
      {"{\"type\":\"UPLOAD\",\"node\":" + f1j + "}", "unknown variant `UPLOAD`, expected " + all_kinds()},
      // Wrong types.
      {"{\"type\":7}", "invalid type: integer, expected variant identifier"},
      {"\"evict\"", "invalid type: string, expected internally tagged enum Op"},
      {"{\"type\":\"delete_remote\",\"id\":" + id(1) + ",\"if_version\":\"9\"}",
       "invalid type: string, expected i64"},
      {"{\"type\":\"delete_remote\",\"id\":" + id(1) + ",\"if_version\":1.5}",
       "invalid type: floating point, expected i64"},
      {"{\"type\":\"delete_remote\",\"id\":" + id(1) + ",\"if_version\":9223372036854775808}",
       "invalid value: integer out of range, expected i64"},
      {"{\"type\":\"delete_local\",\"id\":null}", "invalid type: null, expected a formatted UUID string"},
      {"{\"type\":\"download\",\"node\":\"x\"}", "invalid type: string, expected struct NodeState"},
      {"{\"type\":\"move_local\",\"id\":" + id(1) + ",\"name\":3}", "invalid type: integer, expected a string"},
      {"{\"type\":\"upload\",\"node\":" + f1j + ",\"base_revision_id\":false}",
       "invalid type: boolean, expected a formatted UUID string"},
      {rename_head + ",\"reason\":\"Edit\"}", "unknown variant, expected `edit` or `name`"},
      {rename_head + ",\"reason\":1}", "invalid type: integer, expected enum ConflictReason"},
      // The array form needs every field.
      {"[\"move_remote\"," + id(1) + ",\"b\",4]",
       "invalid length 3, expected struct variant Op::move_remote with 4 elements"},
      {"[]", "invalid length 0, expected internally tagged enum Op"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = op::read(c.text);
    // Ends the test here, since error() is only meaningful on a failed result.
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.error().is(ErrorKind::Serialization));
    EXPECT_EQ(read.error().text(), c.message);
  }
}

// These texts fail in the JSON parser, before any operation is looked at. Only the "invalid json"
// part of the message is checked, because the detail differs from case to case.
TEST(OpJson, MalformedTextAndTrailingCharactersFail) {
  const std::string good = "{\"type\":\"evict\",\"id\":" + id(1) + "}";
  // A good record followed by extra text, a good record without its closing brace, then an empty
  // text, a blank one and a literal cut short. Each element has to be a std::string for the braced
  // list to have one type, hence the spelled-out constructors.
  for (const std::string& text : {good + "x", good + good, good + " ,", good.substr(0, good.size() - 1),
                                  std::string(), std::string("   "), std::string("nul")}) {
    SCOPED_TRACE(text);
    auto read = op::read(text);
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.error().is(ErrorKind::Serialization));
    EXPECT_NE(read.error().text().find("invalid json"), std::string::npos) << read.error();
  }
  // The counterpart to the failures above: white space after the value is not trailing text.
  EXPECT_TRUE(op::read(good + " \t\r\n").ok());
}

TEST(OpJson, BadIdTextFailsWithoutAPartialOp) {
  // The local record is good and comes first in the schema, so it has been read by the time the
  // remote id fails. The remote record lacks only optional members, which leaves its id as the one
  // thing wrong.
  auto read = op::read("{\"type\":\"adopt\",\"local\":" + file_json(1, "a", 1) +
                       ",\"remote\":{\"id\":\"not-a-uuid\",\"name\":\"a\",\"kind\":\"file\",\"version\":1}}");
  ASSERT_FALSE(read.ok());
  EXPECT_TRUE(read.error().is(ErrorKind::Serialization));
  // Looks for a fragment and leaves the rest of the message open.
  EXPECT_NE(read.error().text().find("invalid id"), std::string::npos) << read.error();
}

}  // namespace
}  // namespace drive
