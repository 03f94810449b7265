// The pure rules of an update check: version order, the decision, the
// manifest URL, the per-installation delay and the two answer readers.
#include <gtest/gtest.h>

#include "update/decide.h"
#include "update/manifest_url.h"
#include "desktop/update/offer.h"
#include "desktop/update/schedule.h"
#include "update/semver.h"

namespace drive::update {
namespace {

using desktop::Channel;

// Folds the result of compare into -1, 0 or 1, so that EXPECT_EQ can check and print it as an int.
// An unparsed version gives 99, which equals none of the expected results, so the caller's check
// fails too.
int order(const char* a, const char* b) {
  auto x = parse_version(a);
  auto y = parse_version(b);
  EXPECT_TRUE(x && y) << a << " / " << b;
  // EXPECT_TRUE records a failure but does not leave the function, so this return keeps an empty
  // optional from being dereferenced below.
  if (!x || !y) return 99;
  const auto c = compare(*x, *y);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

TEST(VersionOrder, RanksReleasesPreReleasesAndBuildMetadata) {
  struct Case {
    const char* lower;
    const char* higher;
  };
  const Case cases[] = {
      {"1.2.3", "1.2.3+7"},            // build metadata above none
      {"1.2.3-rc.1", "1.2.3"},         // a pre-release below its release
      {"1.2.3+2", "1.2.3+10"},         // numeric by value
      {"1.2.3+a", "1.2.3+b"},          // ASCII
      {"1.2.3+9", "1.2.3+a"},          // numeric below alphanumeric
      {"1.2.3+07", "1.2.3+007"},       // equal value: the shorter text first
      {"1.2.3+a", "1.2.3+a.1"},        // the list that runs out first
      {"1.2.3-alpha", "1.2.3-alpha.1"},
      {"1.2.3-alpha.1", "1.2.3-alpha.beta"},
      {"1.2.3-beta.2", "1.2.3-beta.11"},
      {"1.2.3-rc.1+9", "1.2.3-rc.1+10"},
      {"1.2.3-rc.1+zzz", "1.2.3"},     // pre-release decides before build
      {"1.9.0", "1.10.0"},
      {"0.9.9", "1.0.0"},
      {"1.2.3", "1.2.4"},
  };
  // Each pair is tried both ways round, so a compare that favoured its first argument, or called
  // the two equal, would not pass.
  for (const auto& c : cases) {
    EXPECT_EQ(order(c.lower, c.higher), -1) << c.lower << " < " << c.higher;
    EXPECT_EQ(order(c.higher, c.lower), 1) << c.higher << " > " << c.lower;
  }
  EXPECT_EQ(order("1.2.3+7.x", "1.2.3+7.x"), 0);
  EXPECT_EQ(order("1.2.3-0", "1.2.3-0"), 0);
}

TEST(VersionOrder, RefusesInvalidVersions) {
  // The numbers must fit an unsigned 64-bit integer: 18446744073709551616 is 2^64 and refused
  // here, while one less is accepted below. Surrounding spaces, a leading v and empty identifiers
  // between dots are refused as well, so a caller must trim the text itself.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3+", "1.2.3-a..b",
                          "1.2.3+a..b", "1.2.3-01", "v1.2.3", "1.2.3-a_b", " 1.2.3", "1.2.-3", "1.2.3 ",
                          "18446744073709551616.0.0", "1.2.3+é"})
    EXPECT_FALSE(parse_version(bad)) << '"' << bad << '"';
  // Leading zeros are allowed in build metadata and alphanumeric pre-release identifiers.
  for (const char* good : {"0.0.0", "1.2.3+01", "1.2.3-0a", "1.2.3-x-y.z", "1.2.3----RC-SNAPSHOT.12.9.1--.12+788",
                           "18446744073709551615.0.0"})
    EXPECT_TRUE(parse_version(good)) << good;
}

// Rows with more than one ground for refusal fix the order of the checks in decide: a row with a
// malformed offered version and a plain http address expects Insecure, so a reordering there shows
// up here.
TEST(Decide, TableOfOffers) {
  const std::string https = "https://example.test/ulo.tar.gz";
  struct Case {
    const char* current;
    const char* offered;
    bool rollback;
    std::optional<Channel> channel;
    bool beta_user;
    std::string url;
    std::optional<Refusal> expected;
  };
  const Case cases[] = {
      {"1.2.3", "1.2.4", false, std::nullopt, false, https, std::nullopt},
      {"1.2.3", "1.2.3", false, std::nullopt, false, https, Refusal::NotNewer},
      {"1.2.3", "1.2.2", false, std::nullopt, false, https, Refusal::NotNewer},
      {"1.2.3", "1.2.2", true, std::nullopt, false, https, std::nullopt},
      {"1.2.3", "1.2.4", true, std::nullopt, false, https, Refusal::NotNewer},
      {"1.2.3", "1.2.3", true, std::nullopt, false, https, Refusal::NotNewer},
      {"1.2.3", "1.2.3+7", false, std::nullopt, false, https, std::nullopt},
      {"1.2.3", "1.2.3-rc.1", false, std::nullopt, false, https, Refusal::NotNewer},
      {"1.2.3", "1.2.4", false, Channel::Beta, false, https, Refusal::WrongChannel},
      {"1.2.3", "1.2.4", false, Channel::Beta, true, https, std::nullopt},
      {"1.2.3", "1.2.4", false, Channel::Stable, true, https, std::nullopt},
      {"1.2.3", "1.2.4", false, Channel::Stable, false, https, std::nullopt},
      {"1.2.3", "1.2.2", false, Channel::Beta, false, https, Refusal::WrongChannel},  // channel before order
      {"1.2.3", "1.2.4", false, std::nullopt, false, "http://example.test/ulo.tar.gz", Refusal::Insecure},
      {"1.2.3", "1.2.4", false, std::nullopt, false, "http://127.0.0.2/ulo.tar.gz", Refusal::Insecure},
      {"1.2.3", "1.2.4", false, std::nullopt, false, "ftp://example.test/ulo.tar.gz", Refusal::Insecure},
      {"1.2.3", "1.2.4", false, std::nullopt, false, "not a url", Refusal::Insecure},
      {"1.2.3", "1.2.4", false, std::nullopt, false, "http://localhost:8080/p", std::nullopt},
      {"1.2.3", "1.2.4", false, std::nullopt, false, "http://[::1]:8080/p", std::nullopt},
      {"1.2.3", "1.2.4", false, std::nullopt, false, "HTTP://LOCALHOST/p", std::nullopt},
      {"1.2.3", "1.2.4", false, std::nullopt, false, "http://127.0.0.1/p", std::nullopt},
      {"1.2", "1.2.4", false, std::nullopt, false, https, Refusal::BadVersion},
      {"1.2.3", "01.2.4", false, std::nullopt, false, https, Refusal::BadVersion},
      {"1.2.3", "01.2.4", false, std::nullopt, false, "http://example.test/p", Refusal::Insecure},  // URL first
      {"bad", "1.2.4", false, Channel::Beta, false, https, Refusal::BadVersion},  // versions before channel
  };
  for (const auto& c : cases) {
    Offer o;
    o.version = c.offered;
    o.rollback = c.rollback;
    o.channel = c.channel;
    EXPECT_EQ(decide(c.current, o, c.url, c.beta_user), c.expected)
        << c.current << " → " << c.offered << " rollback " << c.rollback << " beta user " << c.beta_user << " "
        << c.url;
  }
  EXPECT_EQ(to_string(Refusal::WrongChannel), "WrongChannel");
}

TEST(ManifestUrl, BuildsThePathAndTheFormEncodedQuery) {
  const std::string I = "0190f3a2-7b1c-7def-8123-456789abcdef";
  EXPECT_EQ(manifest_url("https://api.example.test///", "linux-x86_64", "1.4.0", Channel::Stable, I),
            "https://api.example.test/v1/desktop/update?platform=linux-x86_64&version=1.4.0&channel=stable&install=" + I);
  // The plus sign of 1.2.3+7 becomes %2B because a bare one would be read as a space in a
  // form-encoded query.
  EXPECT_EQ(manifest_url("https://api.example.test/base/?k=v", "linux-x86_64", "1.2.3+7", Channel::Beta, I),
            "https://api.example.test/base/?k=v/v1/desktop/update&platform=linux-x86_64&version=1.2.3%2B7&channel=beta"
            "&install=" + I)
      << "the base's query is kept as the text it is, and the pairs are joined with &";
  // The host comes back in lower case and an empty path as a single slash. In the installation id
  // the space turns into + and the slash into %2F.
  EXPECT_EQ(manifest_url("https://API.Example.TEST?x=1", "linux-x86_64", "1.0.0", Channel::Stable, "a b/c"),
            "https://api.example.test/?x=1/v1/desktop/update&platform=linux-x86_64&version=1.0.0&channel=stable"
            "&install=a+b%2Fc");
  EXPECT_EQ(manifest_url("http://localhost:8123", "linux-x86_64", "1.0.0", Channel::Stable, "i"),
            "http://localhost:8123/v1/desktop/update?platform=linux-x86_64&version=1.0.0&channel=stable&install=i");
  EXPECT_TRUE(manifest_url("http://[::1]:9/", "linux-x86_64", "1.0.0", Channel::Stable, "i"));
  for (const char* refused : {"http://127.0.0.2:8123", "http://api.example.test", "ftp://api.example.test",
                              "file:///etc", "not a url", ""})
    EXPECT_FALSE(manifest_url(refused, "linux-x86_64", "1.0.0", Channel::Stable, "i")) << refused;
}

TEST(ManifestUrl, AnExistingQueryIsJoinedWithAmpersand) {
  EXPECT_EQ(manifest_url("https://api.example.test/v2", "linux-x86_64", "1.0.0", Channel::Stable, "i"),
            "https://api.example.test/v2/v1/desktop/update?platform=linux-x86_64&version=1.0.0&channel=stable&install=i");
  // Space becomes +, a literal + becomes %2B, and ~ is escaped as %7E although it is unreserved in
  // URIs; the characters * - . _ stay as they are.
  EXPECT_EQ(form_encode("1.2.3+7 x*-._~"), "1.2.3%2B7+x*-._%7E");
}

TEST(InstallDelay, ReadsTheLastHexDigitsModulo1800) {
  struct Case {
    const char* id;
    long long seconds;
  };
  // The expected values fit a number read from byte 24 on, counted with the hyphens left out. For
  // the first row that is 0000070F, or 1807, and 1807 % 1800 = 7; for FFFF0708 it is 4294903560,
  // which leaves 960. Sixteen f digits are the largest value that fits 64 bits and leave 15. Text
  // that cannot be read gives 0 and not an error.
  const Case cases[] = {
      {"0190f3a2-7b1c-7def-8123-45670000070F", 7},
      {"0190f3a2-7b1c-7def-8123-45670000070f", 7},
      {"ffffffff-ffff-ffff-ffff-ffff0000070F", 7},
      {"0190f3a2-7b1c-7def-8123-4567FFFF0708", 960},
      {"0190f3a27b1c7def812345670000070F", 7},  // the 32-digit form
      {"0190f3a2-7b1c-7def-8123-456700000708", 0},  // 1800
      {"{0190f3a2-7b1c-7def-8123-45670000070F}", 0},
      {"0190f3a2-7b1c-7def-8123-4567", 0},  // nothing from byte 24 on
      {"short", 0},
      {"", 0},
      {"0190f3a27b1c7def81234567+70F", 1807 % 1800},
      {"0190f3a27b1c7def81234567+", 0},
      {"0190f3a27b1c7def81234567ffffffffffffffffff", 0},  // past 64 bits
      {"0190f3a27b1c7def81234567ffffffffffffffff", static_cast<long long>(18446744073709551615ull % 1800)},
      {"0190f3a27b1c7def8123456\xc3\xa9""70F", 0},  // byte 24 inside a character
  };
  for (const auto& c : cases) EXPECT_EQ(install_delay(c.id).count(), c.seconds) << c.id;
}

TEST(OfferReader, ObjectAndArrayForms) {
  // The parse result is dereferenced unchecked, so the text handed in has to be valid JSON; the
  // bad inputs below are well-formed and wrong in shape or value.
  auto read = [](const char* text) { return read_offer(*json::parse(text)); };
  auto o = read(R"({"version":"1.2.4","notes":"n","required":true,"rollback":false,"channel":"beta","url":"x"})");
  ASSERT_TRUE(o.ok()) << o.error();
  EXPECT_EQ(o->version, "1.2.4");
  EXPECT_EQ(o->notes, "n");
  EXPECT_TRUE(o->required);
  EXPECT_EQ(o->channel, Channel::Beta);

  auto d = read(R"({"version":"1.2.4"})");
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->notes, "");
  EXPECT_FALSE(d->required);
  EXPECT_FALSE(d->rollback);
  EXPECT_FALSE(d->channel);
  // A null channel counts as no channel, while null notes are refused in the list further down.
  EXPECT_FALSE(read(R"({"version":"1.2.4","channel":null})")->channel);

  // The array form goes by position: version, notes, required, rollback, channel. With false and
  // true in the third and fourth place, a swap of the two flags would show.
  auto a = read(R"(["1.2.4","n",false,true])");
  ASSERT_TRUE(a.ok());
  EXPECT_TRUE(a->rollback);
  EXPECT_FALSE(a->channel);
  EXPECT_EQ(read(R"(["1.2.4","n",false,true,"stable"])")->channel, Channel::Stable);
  EXPECT_TRUE(read(R"(["1.2.4"])").ok());

  // Nothing is coerced for a known field: a number for the version, 1 for a flag or Stable with a
  // capital fails the whole read, and so does a sixth array element.
  for (const char* bad : {R"({"notes":"n"})", R"({"version":"1","notes":null})", R"({"version":1})",
                          R"({"version":"1","required":"yes"})", R"({"version":"1","rollback":1})",
                          R"({"version":"1","channel":"nightly"})", R"({"version":"1","channel":"Stable"})",
                          R"([])", R"(["1","n",false,false,null,"extra"])", R"([1])", R"("1.2.4")", "null", "3"})
    EXPECT_FALSE(read(bad).ok()) << bad;
}

TEST(ReleaseReader, TopLevelOrUnderThePlatform) {
  auto read = [](const char* text) { return read_release(*json::parse(text)); };
  auto top = read(R"({"version":"1.2.4","notes":"n","pub_date":"2026-01-01T00:00:00Z","url":"u","signature":"s"})");
  ASSERT_TRUE(top.ok()) << top.error();
  EXPECT_EQ(top->url, "u");
  EXPECT_EQ(top->pub_date, "2026-01-01T00:00:00Z");
  // Without a url at the top level, the address and signature come from the linux-x86_64 entry;
  // the darwin entry is there to show that its values are not picked up instead.
  auto nested = read(R"({"version":"1.2.4","platforms":{"linux-x86_64":{"url":"u2","signature":"s2"},
                         "darwin-aarch64":{"url":"other","signature":"x"}}})");
  ASSERT_TRUE(nested.ok()) << nested.error();
  EXPECT_EQ(nested->url, "u2");
  EXPECT_EQ(nested->signature, "s2");
  EXPECT_FALSE(nested->pub_date);
  // A url without its signature fails, as does a platforms object that lacks the wanted platform,
  // and a release has no array form as an offer does.
  for (const char* bad : {R"({"version":"1.2.4"})", R"({"version":"1.2.4","url":"u"})",
                          R"({"version":"1.2.4","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})",
                          R"({"url":"u","signature":"s"})", R"(["1.2.4"])"})
    EXPECT_FALSE(read(bad).ok()) << bad;
}

}  // namespace
}  // namespace drive::update
