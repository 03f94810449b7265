/*
 * Pins down the text and JSON forms of the store's value types, which outlive the process in
 * database columns, file names and archives. Most tests write a value, compare the exact text,
 * read it back, and then feed altered text that must be refused. A failure here usually means that
 * data already on disk would no longer be read the same way.
 */
#include "drive/store/records.h"

#include <string>
#include <vector>

#include "drive/store/counts.h"
#include "drive/store/identity.h"
#include "store_fixture.h"

namespace drive {
namespace {

using namespace store_testing;

TEST(Records, KindAndStateTextsRoundTripAndRefuseOthers) {
  for (PinKind k : {PinKind::Pinned, PinKind::Cached, PinKind::Excluded})
    EXPECT_EQ(parse_pin_kind(to_string(k)).value(), k);
  for (OpState s : {OpState::Pending, OpState::InFlight, OpState::Unresolved})
    EXPECT_EQ(parse_op_state(to_string(s)).value(), s);

  // Matching is exact: case, a trailing space or a newline is enough to be refused, and the text
  // is echoed in the error as given.
  for (const char* bad : {"Pinned", "pinned ", "", "excluded\n"}) {
    auto r = parse_pin_kind(bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidValue);
    EXPECT_EQ(r.error().to_string(), "invalid value: pin kind " + std::string(bad));
  }
  for (const char* bad : {"Pending", "in-flight", "inflight"}) {
    auto r = parse_op_state(bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().to_string(), "invalid value: op state " + std::string(bad));
  }
}

TEST(Records, IdentityKeyTextAndJson) {
  StoreIdentity a = identity("https://api.example.test");
  StoreIdentity b = identity("https://api.example.test/");
  EXPECT_NE(a, b);
  EXPECT_NE(a.key(), b.key());
  EXPECT_EQ(a.key(), identity("https://api.example.test").key());
  // A 32-byte hash written as hex digits.
  EXPECT_EQ(a.key().size(), 64u);

  // The key hashes server, 0x00, then the 16 bytes of each id.
  std::string bytes = a.server + std::string(1, '\0');
  // The ids go in as raw bytes, not as hyphenated text. With this 24-character server the input is
  // 24 + 1 + 32 = 57 bytes.
  for (auto x : a.account.bytes()) bytes.push_back(static_cast<char>(x));
  for (auto x : a.namespace_id.bytes()) bytes.push_back(static_cast<char>(x));
  // The key names the store file, so hashing anything else would leave existing stores unfound
  // under their old names.
  EXPECT_EQ(a.key(), ContentHash::of(bytes).to_hex());
  EXPECT_EQ(store::file_name(a), a.key() + ".sqlite");
  EXPECT_EQ(a.to_string(), a.server + "/" + a.account.to_string() + "/" + a.namespace_id.to_string());

  std::string text = json::write(a).value();
  EXPECT_EQ(text, "{\"server\":\"https://api.example.test\",\"account\":\"" + a.account.to_string() +
                      "\",\"namespace\":\"" + a.namespace_id.to_string() + "\"}");
  EXPECT_EQ(json::read<StoreIdentity>(text).value(), a);
  // The same fields are also accepted as an array, in the order they are written.
  EXPECT_EQ(json::read<StoreIdentity>("[\"https://api.example.test\",\"" + a.account.to_string() + "\",\"" +
                                      a.namespace_id.to_string() + "\"]")
                .value(),
            a);
  // The account is a number here, and the error has to say which form was expected.
  auto bad = json::read<StoreIdentity>("{\"server\":\"s\",\"account\":1,\"namespace\":\"x\"}");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().to_string().find("a formatted UUID string"), std::string::npos);
  // A repeated key is refused instead of letting the last value win.
  EXPECT_FALSE(json::read<StoreIdentity>("{\"server\":\"s\",\"server\":\"t\",\"account\":\"" + a.account.to_string() +
                                         "\",\"namespace\":\"" + a.namespace_id.to_string() + "\"}")
                   .ok());
}

TEST(Records, CountsJsonForms) {
  Counts c{1, 2, 3, 4, 5};
  EXPECT_EQ(json::write(c).value(),
            "{\"uploadBytes\":1,\"downloadBytes\":2,\"uploadFiles\":3,\"downloadFiles\":4,\"conflicts\":5}");
  EXPECT_EQ(json::read<Counts>("[1,2,3,4,5]").value(), c);
  // Order does not matter and an unknown key is ignored, but as the next cases show, each known
  // field must appear exactly once.
  EXPECT_EQ(json::read<Counts>("{\"conflicts\":5,\"uploadBytes\":1,\"downloadBytes\":2,\"uploadFiles\":3,"
                               "\"downloadFiles\":4,\"extra\":true}")
                .value(),
            c);
  auto missing = json::read<Counts>("{\"uploadBytes\":1,\"downloadBytes\":2,\"uploadFiles\":3,\"downloadFiles\":4}");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().to_string().find("conflicts"), std::string::npos);
  EXPECT_FALSE(json::read<Counts>("{\"uploadBytes\":1,\"uploadBytes\":1,\"downloadBytes\":2,\"uploadFiles\":3,"
                                  "\"downloadFiles\":4,\"conflicts\":5}")
                   .ok());
  // The array form has no names to tell which field is absent, so a short one is refused.
  EXPECT_FALSE(json::read<Counts>("[1,2,3,4]").ok());
  EXPECT_EQ(c + c, (Counts{2, 4, 6, 8, 10}));
}

TEST(Records, StatsHistoryJson) {
  StatsHistory h{identity(), {{3, Counts{1, 0, 1, 0, 0}}, {9, Counts{}}}, 1234};
  std::string text = json::write(h).value();
  EXPECT_TRUE(text.starts_with("{\"identity\":{")) << text;
  // Days are pairs in an array, since a JSON object could not have numbers as keys.
  EXPECT_NE(text.find(",\"days\":[[3,{\"uploadBytes\":1,"), std::string::npos);
  EXPECT_TRUE(text.ends_with(",\"last_full_sync\":1234}")) << text;
  EXPECT_EQ(json::read<StatsHistory>(text).value(), h);

  json::Json j = json::parse(text).value();
  // The last full sync may be absent and reads as nullopt, while days is required even when there
  // are none.
  j.erase("last_full_sync");
  EXPECT_EQ(json::read<StatsHistory>(j.dump()).value().last_full_sync, std::nullopt);
  j.erase("days");
  EXPECT_EQ(json::read<StatsHistory>(j.dump()).error().kind(), ErrorKind::Serialization);

  json::Json three = json::parse(text).value();
  // Turns the first pair into [3, {...}, 1]; an entry must have exactly two elements.
  three["days"][0].push_back(1);
  EXPECT_FALSE(json::read<StatsHistory>(three.dump()).ok());
}

TEST(Records, StatsViewJson) {
  Stats s;
  // This view writes an unset time as null and spells the key lastFullSync, unlike the
  // last_full_sync of the archive.
  EXPECT_TRUE(json::write(s).value().ends_with(",\"lastFullSync\":null}")) << json::write(s).value();
  s.last_full_sync = 7;
  EXPECT_NE(json::write(s).value().find("\"lastFullSync\":7}"), std::string::npos);
}

}  // namespace
}  // namespace drive
