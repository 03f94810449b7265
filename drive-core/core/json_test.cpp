/*
 * Tests the strict JSON layer from parsing to writing, with the small record Sample standing for
 * any type that has its own drive_read. Most cases go through json::read, which joins parsing, the
 * reader and the turning of thrown errors into a Result. The scalar readers are also called
 * directly on values built in memory, and there the thrown ReadError is caught by the test itself.
 */
#include "drive/core/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drive {
namespace {

// A small record read through the strict layer.
struct Sample {
  std::string name;
  std::int64_t count = 0;
  std::optional<std::string> note;
  // The same 7 as the fallback in drive_read, so a missing member and a fresh Sample agree.
  std::uint32_t limit = 7;
};

// The type_identity argument carries no data. It selects the overload by the wanted type, which a
// return type alone cannot do. Members are read in this order, so if both name and count are
// wrong, name is the one reported.
Sample drive_read(const json::Json& j, std::type_identity<Sample>) {
  json::Object o(j, "struct Sample");
  Sample s;
  s.name = o.req<std::string>("name");
  s.count = o.req<std::int64_t>("count");
  s.note = o.opt<std::string>("note");
  s.limit = o.def<std::uint32_t>("limit", 7);
  return s;
}

// One string for either outcome lets a table hold successes and failures side by side.
std::string error_text(const Result<Sample>& r) { return r.ok() ? "ok" : r.error().text(); }

TEST(Json, ParseAcceptsOneValueWithSurroundingWhiteSpace) {
  // A bare number, string or null is a complete document too, not just an object or array.
  for (const char* text : {"{}", " \t\r\n{\"a\":[1,{\"b\":null}]} \n", "[]", "3", "\"x\"", "null"}) {
    EXPECT_TRUE(json::parse(text).ok()) << text;
  }
}

TEST(Json, ParseRefusesTrailingAndMalformedText) {
  for (const char* text : {"{} x", "{}{}", "[1] ,", "{\"a\":1", "", "  ", "{'a':1}", "[1,]", "nul", "{\"a\" 1}"}) {
    auto parsed = json::parse(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_TRUE(parsed.error().is(ErrorKind::Serialization));
    // Only the prefix is compared, since the byte position is the library's own count.
    EXPECT_EQ(parsed.error().text().rfind("invalid json at byte ", 0), 0u) << parsed.error();
  }
}

TEST(Json, DuplicateMembersFailAtAnyDepthButNotAcrossObjects) {
  auto top = json::parse("{\"a\":1,\"b\":2,\"a\":3}");
  ASSERT_FALSE(top.ok());
  // to_string puts the error kind in front of the message; text gives the message alone.
  EXPECT_EQ(top.error().to_string(), "serialization: duplicate field `a`");

  // Both list items have an `x`, which is allowed because they are separate objects. The repeated
  // `k` inside `y` is the one fault.
  auto nested = json::parse("{\"list\":[{\"x\":1},{\"x\":2,\"y\":{\"k\":1,\"k\":1}}]}");
  ASSERT_FALSE(nested.ok());
  EXPECT_EQ(nested.error().text(), "duplicate field `k`");

  // The same name at three depths and again in a sibling object: no single object holds it twice.
  EXPECT_TRUE(json::parse("{\"x\":{\"x\":{\"x\":1}},\"y\":{\"x\":2}}").ok());
}

TEST(Json, ErrorTextsNeverQuoteTheBody) {
  const std::string secret = "tok-s3cr3t-4f9a";
  const std::vector<std::string> bodies = {
      "{\"access\":\"" + secret + "\" oops}",           // syntax error right after the secret
      "{\"access\":\"" + secret + "\",\"access\":1}",   // duplicate member
      "{\"access\":\"" + secret + "\"} " + secret,      // trailing text
      "{\"name\":\"" + secret + "\",\"count\":\"" + secret + "\"}",  // wrong type
      "[\"" + secret + "\"]",                            // not an object
      "{\"name\":\"" + secret + "\"}",                   // missing member
      "{\"name\":\"" + secret + "\",\"count\":1.5}",
      "\"" + secret + "\\u12\"",                        // bad escape inside the secret
  };
  for (const auto& body : bodies) {
    auto r = json::read<Sample>(body);
    ASSERT_FALSE(r.ok()) << body;
    EXPECT_TRUE(r.error().is(ErrorKind::Serialization));
    // Looking for the middle of the marker also catches a message that quotes just part of it.
    EXPECT_EQ(r.error().to_string().find("s3cr3t"), std::string::npos) << r.error();
  }
}

TEST(Json, ObjectMembers) {
  struct Case {
    std::string text;
    std::string result;  // "ok" or the reader's message
  };
  // Unknown members are ignored and names match by exact case. A count of 1.0 is refused although
  // it is whole, because it is stored as a float. 9223372036854775808 is 2^63 and 4294967296 is
  // 2^32, each one above its type's maximum. A null limit is an error, since the default replaces
  // a missing member, not a null one.
  const std::vector<Case> cases = {
      {"{\"name\":\"a\",\"count\":1}", "ok"},
      {"{\"count\":1,\"name\":\"a\",\"other\":{\"deep\":[1,2,{}]},\"more\":[null]}", "ok"},
      {"{\"name\":\"a\"}", "missing field `count`"},
      {"{\"count\":1}", "missing field `name`"},
      {"{\"name\":null,\"count\":1}", "invalid type: null, expected a string"},
      {"{\"name\":\"a\",\"count\":\"1\"}", "invalid type: string, expected i64"},
      {"{\"name\":\"a\",\"count\":1.0}", "invalid type: floating point, expected i64"},
      {"{\"name\":\"a\",\"count\":true}", "invalid type: boolean, expected i64"},
      {"{\"name\":\"a\",\"count\":9223372036854775808}", "invalid value: integer out of range, expected i64"},
      {"{\"name\":\"a\",\"count\":1,\"note\":5}", "invalid type: integer, expected a string"},
      {"{\"name\":\"a\",\"count\":1,\"limit\":null}", "invalid type: null, expected u32"},
      {"{\"name\":\"a\",\"count\":1,\"limit\":-1}", "invalid value: integer out of range, expected u32"},
      {"{\"name\":\"a\",\"count\":1,\"limit\":4294967296}", "invalid value: integer out of range, expected u32"},
      {"[\"a\",1]", "invalid type: sequence, expected struct Sample"},
      {"\"a\"", "invalid type: string, expected struct Sample"},
      {"{\"Name\":\"a\",\"count\":1}", "missing field `name`"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_text(json::read<Sample>(c.text)), c.result) << c.text;
}

TEST(Json, OptionalsAndDefaults) {
  auto bare = json::read<Sample>("{\"name\":\"a\",\"count\":-3}");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->count, -3);
  EXPECT_EQ(bare->note, std::nullopt);
  EXPECT_EQ(bare->limit, 7u);

  // A null note reads as absent, just like the missing one above. 4294967295 is 2^32 - 1, the
  // largest value a u32 holds.
  auto full = json::read<Sample>("{\"name\":\"a\",\"count\":1,\"note\":null,\"limit\":4294967295}");
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->note, std::nullopt);
  EXPECT_EQ(full->limit, 4294967295u);

  auto noted = json::read<Sample>("{\"name\":\"a\",\"count\":1,\"note\":\"n\"}");
  ASSERT_TRUE(noted.ok());
  EXPECT_EQ(noted->note, "n");
}

TEST(Json, ScalarReaders) {
  // Runs a reader and gives back its message, or "ok" if nothing was thrown. Other exception types
  // are not caught here and would fail the test.
  auto fails = [](auto f) {
    try {
      f();
    } catch (const json::ReadError& e) {
      return std::string(e.message());
    }
    return std::string("ok");
  };
  EXPECT_EQ(fails([] { return json::as_u64(json::Json(-1)); }), "invalid value: integer out of range, expected u64");
  // 65536 is one above the u16 maximum; 65535 is accepted further down.
  EXPECT_EQ(fails([] { return json::as_u16(json::Json(65536)); }), "invalid value: integer out of range, expected u16");
  EXPECT_EQ(fails([] { return json::as_bool(json::Json(1)); }), "invalid type: integer, expected a boolean");
  // An empty object must not pass for an empty list.
  EXPECT_EQ(fails([] { return json::get<std::vector<std::string>>(json::Json::object()); }),
            "invalid type: map, expected a sequence");
  // The array itself is fine, so the message comes from the reader of its second element.
  EXPECT_EQ(fails([] { return json::get<std::vector<std::string>>(json::Json::array({"a", 2})); }),
            "invalid type: integer, expected a string");
  // The smallest i64 is stored as signed and the largest u64 as unsigned, so the two ends cover
  // both kinds of storage.
  EXPECT_EQ(json::as_i64(json::Json(std::numeric_limits<std::int64_t>::min())), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(json::as_u64(json::Json(std::numeric_limits<std::uint64_t>::max())), std::numeric_limits<std::uint64_t>::max());
  // Values built in memory from signed integers read like parsed ones.
  EXPECT_EQ(json::as_u64(json::Json(5)), 5u);
  EXPECT_EQ(json::as_u16(json::Json(65535)), 65535u);
  EXPECT_EQ(fails([] { return json::as_u32(json::Json(-1)); }), "invalid value: integer out of range, expected u32");
  EXPECT_EQ(fails([] { return json::as_u64(json::Json(1.0)); }), "invalid type: floating point, expected u64");
  EXPECT_EQ(json::as_f64(json::Json(2)), 2.0);
}

TEST(Json, EngineChecksInsideValuesGiveTheirOwnText) {
  // The value has the right JSON type but bad content, so the message is the hash type's own, with
  // the error kind in front.
  auto hash = json::read<ContentHash>("\"ABC\"");
  ASSERT_FALSE(hash.ok());
  EXPECT_EQ(hash.error().to_string(), "serialization: invalid hash: ABC");
  auto id = json::read<NodeId>("\"not-an-id\"");
  ASSERT_FALSE(id.ok());
  EXPECT_EQ(id.error().to_string(), "serialization: invalid id: not-an-id");
}

TEST(Json, DumpIsCompactAndRefusesInvalidUtf8) {
  json::Json j = json::Json::object();
  // `b` is added before `a` and must also be written first: members keep the order of insertion,
  // not of the alphabet.
  j["b"] = 1;
  j["a"] = json::Json::array({"x", nullptr});
  j["n"] = "d\xc3\xa9j\xc3\xa0 \"q\"\n";
  EXPECT_EQ(json::dump(j).value(), "{\"b\":1,\"a\":[\"x\",null],\"n\":\"d\xc3\xa9j\xc3\xa0 \\\"q\\\"\\n\"}");
  // The byte 0xff cannot occur in UTF-8, so the string cannot be written.
  auto bad = json::dump(json::Json("bad\xff"));
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().is(ErrorKind::Serialization));
}

TEST(Json, GuardTurnsLibraryExceptionsIntoSerializationErrors) {
  // Reading past the end of an empty array throws the library's own exception rather than a
  // ReadError, and guard must turn that into a Result as well.
  auto r = json::guard([] { return json::Json::array().at(3).get<int>(); });
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().is(ErrorKind::Serialization));
  auto ok = json::guard([] { return 5; });
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, 5);
}

}  // namespace
}  // namespace drive
