// The alert rules as tables: what a sequence of statuses and update phases
// announces, the texts an alert fills, the tidying of the service's
// notices and their ids, and the reading of the switches.
#include <gtest/gtest.h>

#include "alerts/clean.h"
#include "desktop/alerts/server_notices.h"
#include "desktop/alerts/watch.h"
#include "desktop/text/text.h"

namespace drive::alerts {
namespace {

// Watch keeps its baselines by namespace id, so two distinct ids are enough to show that drives do
// not affect each other.
const NamespaceId kDrive = NamespaceId::from_bytes(Uuid{1});
const NamespaceId kOther = NamespaceId::from_bytes(Uuid{2});

// Builds a drive with only the fields that matter to a case. The folder ends in "Docs", which is
// the subject `display_name` derives and the one the expected alerts below carry.
NamespaceStatus drive(std::int64_t conflicts, std::vector<std::string> paths = {}, SyncState state = SyncState::UpToDate,
                      std::optional<SyncReason> reason = std::nullopt, NamespaceId id = kDrive) {
  NamespaceStatus s;
  s.namespace_id = id;
  s.organization_name = "Acme";
  s.kind = "team";
  s.drive_name = "Design";
  s.folder = "/home/u/Ulo Drive/Docs";
  s.state = state;
  s.reason = reason;
  s.stats.total.conflicts = conflicts;
  // Watch compares only the path of an error; the reason text and the last number are filler.
  for (auto& p : paths) s.errors.push_back({p, "unreadable", 0});
  return s;
}

sync::SyncStatus status(std::vector<NamespaceStatus> drives, SyncState overall = SyncState::UpToDate) {
  sync::SyncStatus s;
  s.state = overall;
  s.namespaces = std::move(drives);
  return s;
}

// The expected alerts, in the terms Watch uses: for conflicts the number is the rise since the
// last status, for errors the whole count of failing paths, and for quota it stays 0.
Alert conflict(std::int64_t n) { return {Alert::Kind::Conflict, "Docs", n}; }
Alert errors(std::int64_t n) { return {Alert::Kind::Errors, "Docs", n}; }
Alert quota() { return {Alert::Kind::Quota, "Docs", 0}; }

struct Step {
  sync::SyncStatus status;
  std::vector<Alert> expected;
};

// Feeds all steps to one Watch, so each expectation depends on the steps before it and their order
// matters. The first step of a table normally expects nothing, as it only sets the baseline.
void replay(const std::vector<Step>& steps) {
  Watch watch;
  for (std::size_t i = 0; i < steps.size(); ++i)
    EXPECT_EQ(watch.observe(steps[i].status), steps[i].expected) << "step " << i;
}

TEST(WatchTest, ConflictsCountOnlyRisesAgainstTheLastStatus) {
  // The baseline follows the count down as well as up: after 5 falls to 3, a status with 4
  // announces 1, although 4 is below the earlier peak.
  replay({{status({drive(3)}), {}},
          {status({drive(5)}), {conflict(2)}},
          {status({drive(3)}), {}},
          {status({drive(4)}), {conflict(1)}}});
}

TEST(WatchTest, NewFailingPathsAnnounceTheWholeCount) {
  // One new path is enough to announce, and the number is then the size of the current list: going
  // from {q} to {q, r} gives 2, not 1. Losing a path, as from {p, q} to {q}, is silent.
  replay({{status({drive(0, {"p"})}), {}},
          {status({drive(0, {"p", "q"})}), {errors(2)}},
          {status({drive(0, {"q"})}), {}},
          {status({drive(0, {"q", "r"})}), {errors(2)}},
          // Entering the error state without a path counts one, once.
          {status({drive(0, {}, SyncState::Error)}), {errors(1)}},
          {status({drive(0, {}, SyncState::Error)}), {}}});
}

TEST(WatchTest, QuotaIsAnnouncedWhenTheBlockBegins) {
  // Both quota reasons count as the same block, so changing from one to the other announces
  // nothing. The block must clear before it can be announced again. The last step is Paused rather
  // than Error, which is why it yields the quota alert without an errors alert.
  replay({{status({drive(0)}), {}},
          {status({drive(0, {}, SyncState::Error, SyncReason::QuotaExceeded)}), {errors(1), quota()}},
          {status({drive(0, {}, SyncState::Error, SyncReason::MemberQuotaExceeded)}), {}},
          {status({drive(0)}), {}},
          {status({drive(0, {}, SyncState::Paused, SyncReason::QuotaExceeded)}), {quota()}}});
}

TEST(WatchTest, FirstSightingsAndResetsAnnounceNothing) {
  // The first status already holds conflicts, a failing path and a quota block, yet it is silent
  // because there is nothing to compare it with. In the second the block was there before, so only
  // the conflicts and the new path are announced.
  const auto busy = drive(4, {"p"}, SyncState::Error, SyncReason::QuotaExceeded);
  replay({{status({busy}), {}},
          {status({drive(6, {"p", "q"}, SyncState::Error, SyncReason::QuotaExceeded)}), {conflict(2), errors(2)}},
          // Signed out: every baseline goes; the same drives afterwards are new.
          {status({}, SyncState::SignedOut), {}},
          {status({drive(9, {"p", "q", "r"})}), {}},
          // Not synced forgets the drive, whatever it held.
          {status({drive(0, {}, SyncState::NotSynced)}), {}},
          {status({drive(12)}), {}},
          // A drive absent from a status keeps its baseline.
          {status({drive(0, {}, SyncState::UpToDate, std::nullopt, kOther)}), {}},
          {status({drive(13)}), {conflict(1)}},
          // Removed forgets it too.
          {status({drive(0, {}, SyncState::Removed)}), {}},
          {status({drive(20)}), {}}});
}

TEST(WatchTest, AlertsFollowTheDriveOrderThenConflictErrorsQuota) {
  // The second drive has its own id and a folder ending in "Team", so its alerts can be told from
  // those for "Docs".
  auto other = [](std::int64_t c, std::vector<std::string> p, std::optional<SyncReason> r) {
    auto d = drive(c, std::move(p), SyncState::Syncing, r, kOther);
    d.folder = "/home/u/Ulo Drive/Team";
    return d;
  };
  // The drive listed first gets all of its alerts before the next drive gets any. It is Syncing,
  // so its errors alert comes from the new path "x" alone and not from an error state.
  replay({{status({other(0, {}, std::nullopt), drive(0)}), {}},
          {status({other(1, {"x"}, SyncReason::QuotaExceeded), drive(2)}),
           {{Alert::Kind::Conflict, "Team", 1}, {Alert::Kind::Errors, "Team", 1}, {Alert::Kind::Quota, "Team", 0},
            conflict(2)}}});
}

TEST(WatchTest, ReadyVersionsAreAnnouncedOncePerReadiness) {
  // The same version is silent while it stays ready, and an empty value in between makes it new
  // again. A different version needs no such gap: 2.0.1 is announced straight after 2.0.0.
  Watch watch;
  const Alert ready{Alert::Kind::Update, "2.0.0", 0};
  EXPECT_EQ(watch.update_ready("2.0.0"), ready);
  EXPECT_EQ(watch.update_ready("2.0.0"), std::nullopt);
  EXPECT_EQ(watch.update_ready(std::nullopt), std::nullopt);  // installing, then failed
  EXPECT_EQ(watch.update_ready(std::nullopt), std::nullopt);
  EXPECT_EQ(watch.update_ready("2.0.0"), ready);
  EXPECT_EQ(watch.update_ready("2.0.1"), (Alert{Alert::Kind::Update, "2.0.1", 0}));
}

TEST(AlertTextTest, DisplayNamesAndFilledTexts) {
  auto root = drive(0);
  // Stripping the slashes from "/" leaves no last folder name, so the name is made from the
  // organization and the drive instead.
  root.folder = "/";
  EXPECT_EQ(display_name(root), "Acme – Design");
  auto trailing = drive(0);
  trailing.folder = "/home/u/Docs/";
  EXPECT_EQ(display_name(trailing), "Docs");
  auto bad = drive(0);
  // A folder name on disk need not be valid UTF-8; the stray byte becomes U+FFFD, so the name can
  // still be used as text.
  bad.folder = "/home/u/D\xFFs";
  EXPECT_EQ(display_name(bad), "D\xEF\xBF\xBDs");

  const std::map<std::string, std::string> texts = {
      {"conflictTitle", "{count} conflicts"}, {"conflictBody", "in {drive}: {count}"},
      {"errorsTitle", "Failing in {drive}"},  {"errorsBody", ""},
      {"quotaTitle", "Full"},                 {"quotaBody", "{drive} is full {count}"},
      {"updateTitle", "Update"},              {"updateBody", "{version} is ready"}};
  // Subjects are wrapped in isolate characters before they are filled in, so the expected texts
  // must hold them too; the counts are not wrapped.
  const std::string docs = "\u2068Docs\u2069";
  EXPECT_EQ(conflict(3).text(texts), (std::pair<std::string, std::string>{"3 conflicts", "in " + docs + ": 3"}));
  EXPECT_EQ(errors(1).text(texts), std::nullopt);  // an empty body
  // Quota alerts supply no "count" value, so the placeholder stays in the text as written.
  EXPECT_EQ(quota().text(texts), (std::pair<std::string, std::string>{"Full", docs + " is full {count}"}));
  EXPECT_EQ((Alert{Alert::Kind::Update, "2.0.0", 0}).text(texts),
            (std::pair<std::string, std::string>{"Update", "\u20682.0.0\u2069 is ready"}));
  EXPECT_EQ(conflict(1).text({{"conflictTitle", "t"}}), std::nullopt);  // no body at all
}

TEST(TextFillTest, PlaceholdersAndIsolation) {
  // Matching is exact, so spaces inside the braces, another case or a missing brace leave the text
  // alone. Values are applied in order: "{drive}" becomes "{count}" and then "5", while a value
  // holding its own placeholder is not expanded again.
  const std::vector<std::tuple<std::string, text::Values, std::string>> cases = {
      {"{count} of {count}", {{"count", "2"}}, "2 of 2"},
      {"{{count}}", {{"count", "2"}}, "{2}"},
      {"{ count } {Count} {count", {{"count", "2"}}, "{ count } {Count} {count"},
      {"{drive}", {{"drive", "{count}"}, {"count", "5"}}, "5"},
      {"{count}", {{"count", "{count}"}}, "{count}"},
      {"", {{"count", "2"}}, ""},
  };
  for (const auto& [tmpl, values, expected] : cases) EXPECT_EQ(text::fill(tmpl, values), expected) << tmpl;
  EXPECT_EQ(text::isolate(""), "\u2068\u2069");
  // Override and isolate characters inside the text are removed so that they cannot upset the
  // wrapping pair.
  EXPECT_EQ(text::isolate("a\u202Eb\u2066c\u2069"), "\u2068abc\u2069");
  // U+200F is a mark and opens no embedding, override or isolate, so it is kept.
  EXPECT_EQ(text::isolate("a\u200Fb"), "\u2068a\u200Fb\u2069");
}

TEST(CleanTest, ControlsAndWhiteSpaceCollapseAndLongTextsEndInAnEllipsis) {
  const std::string x119(119, 'x');
  // The limit includes the ellipsis: 120 characters pass unchanged, while 121 become 119 and "…".
  // Control characters act as separators, and a text made up only of them and white space comes
  // out empty.
  const std::vector<std::tuple<std::string, std::size_t, std::string>> cases = {
      {"x\ty\n\n  z", 120, "x y z"},
      {"ab\x07" "cd", 120, "ab cd"},
      {" \t\x01\x7F\xC2\x85\xC2\x9F ", 120, ""},
      {"a\u00A0\u2003b\u3000", 120, "a b"},  // Unicode white space
      {std::string(120, 'x'), 120, std::string(120, 'x')},
      {std::string(121, 'x'), 120, x119 + "\u2026"},
  };
  for (const auto& [text, limit, expected] : cases) EXPECT_EQ(clean(text, limit), expected) << text;
  // 301 characters of two bytes each: 299 of them and the ellipsis.
  std::string e301;
  for (int i = 0; i < 301; ++i) e301 += "\u00E9";
  std::string e299;
  for (int i = 0; i < 299; ++i) e299 += "\u00E9";
  // The input is 602 bytes but 301 characters, which shows that the limit counts characters and
  // that a cut does not split one.
  EXPECT_EQ(clean(e301, 300), e299 + "\u2026");
  // The literal is split because a hex escape takes every hex digit that follows, and "b" is one.
  EXPECT_EQ(clean("a\xFF" "b", 10), "a\uFFFDb");
}

TEST(ServerNoticesTest, IdsTitlesAndTheSwitch) {
  ServerNotices notices;
  // Default switches are all on, which is why this one needs no further setup.
  const folders::Switches on;
  folders::Switches off;
  off.server = false;
  using Shown = std::optional<std::pair<std::string, std::string>>;
  // An id of 64 bytes is the longest allowed; the 65 below are refused.
  EXPECT_EQ(notices.accept(on, std::string(64, 'i'), " Hello\tthere ", "b\n"), (Shown{{"Hello there", "b"}}));
  EXPECT_EQ(notices.accept(on, std::string(64, 'i'), "Hello", "b"), std::nullopt);  // shown already
  EXPECT_EQ(notices.accept(on, std::string(65, 'i'), "Hello", "b"), std::nullopt);
  EXPECT_EQ(notices.accept(on, "", "Hello", "b"), std::nullopt);
  EXPECT_EQ(notices.accept(off, "s", "Hello", "b"), std::nullopt);
  // The refusal while the switch was off did not record "s", so the id is still free. An empty
  // body is allowed, unlike an empty title.
  EXPECT_EQ(notices.accept(on, "s", "Hello", ""), (Shown{{"Hello", ""}}));  // not queued while off
  EXPECT_EQ(notices.accept(on, "blank", " \t\x01 ", "b"), std::nullopt);
  // The blank title above was refused before its id was recorded, so the same id works with a real
  // one. The body has its own limit of 300.
  EXPECT_EQ(notices.accept(on, "blank", "Real", std::string(301, 'b')),
            (Shown{{"Real", std::string(299, 'b') + "\u2026"}}));
}

TEST(ServerNoticesTest, TheOldestOfFiveHundredIdsIsForgotten) {
  ServerNotices notices;
  const folders::Switches on;
  ASSERT_TRUE(notices.accept(on, "first", "t", "b"));
  // With "first" this makes 500 remembered ids, the most that are kept.
  for (int i = 0; i < 499; ++i) ASSERT_TRUE(notices.accept(on, "n" + std::to_string(i), "t", "b"));
  EXPECT_FALSE(notices.accept(on, "first", "t", "b"));  // 500 queued, first among them
  EXPECT_FALSE(notices.accept(on, "n0", "t", "b"));     // a refusal does not reorder
  // The 501st id pushes out the oldest. That is still "first", because its refused repeat did not
  // move it to the back, so the next line can show it again.
  ASSERT_TRUE(notices.accept(on, "one more", "t", "b"));
  EXPECT_TRUE(notices.accept(on, "first", "t", "b"));
}

TEST(SwitchesTest, ObjectAndArrayForms) {
  auto read = [](const char* text) { return json::read<folders::Switches>(text); };
  folders::Switches some;
  some.errors = false;
  some.server = false;
  // Keys are matched by exact case, so "Quota" is an unknown key and, like "other", is ignored
  // even though its value is not a boolean. Switches that are not named stay on.
  EXPECT_EQ(*read(R"({"errors":false,"server":false,"Quota":5,"other":null})"), some);
  EXPECT_EQ(*read("{}"), folders::Switches{});
  // The array form goes by position: conflicts, errors, quota, updates, server. A shorter array,
  // as in the next case, leaves the rest at their defaults.
  EXPECT_EQ(*read("[true,false,true,true,false]"), some);
  folders::Switches first_off;
  first_off.conflicts = false;
  EXPECT_EQ(*read("[false]"), first_off);
  // A known key must hold a boolean, and null does not count as absent. Repeated keys, a sixth
  // element, elements that are not booleans and any top-level value other than an object or array
  // are refused as well.
  for (const char* bad : {R"({"quota":1})", R"({"quota":null})", R"({"quota":true,"quota":true})",
                          "[true,true,true,true,true,true]", "[1]", "null", "true", "\"x\""})
    EXPECT_FALSE(read(bad)) << bad;
  EXPECT_NE(read("5").error().text().find("Switches"), std::string::npos);
  EXPECT_EQ(json::Json(some).dump(),
            R"({"conflicts":true,"errors":false,"quota":true,"updates":true,"server":false})");
}

}  // namespace
}  // namespace drive::alerts
