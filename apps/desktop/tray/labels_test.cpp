// Reading the page's labels from the command argument: both forms, the
// members that are skipped, the kinds refused, and equality over the maps.
#include "desktop/tray/labels.h"

#include <gtest/gtest.h>

namespace drive::tray {
namespace {

// Reads through json::guard, so a refused value comes back as an error the test can inspect.
Result<TrayLabels> read(const json::Json& value) {
  return json::guard([&] { return json::get<TrayLabels>(value); });
}

TEST(TrayLabelsReading, ObjectFormSetsNamedMembersAndSkipsTheRest) {
  // No member is named, so the result must equal a fresh TrayLabels.
  auto empty = read(json::Json::object());
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_EQ(*empty, TrayLabels{});

  // "Tooltip" differs from a known name only in case and holds null, which would be refused if
  // names matched loosely. The nested value of "unknown" shows that unlisted keys are not checked
  // for their kind.
  auto read_back = read(json::Json{{"tooltip", "Ulo"},
                                   {"readOnly", "Read only"},
                                   {"Tooltip", nullptr},
                                   {"unknown", {{"deep", 1}}},
                                   {"restartToUpdate", "Restart for {version}"},
                                   {"overlay", {{"notRunning", "Not running"}}},
                                   {"notifications", {{"conflictTitle", "Conflict"}, {"a", ""}}}});
  ASSERT_TRUE(read_back) << read_back.error().text();
  EXPECT_EQ(read_back->tooltip, "Ulo");
  EXPECT_EQ(read_back->read_only, "Read only");
  EXPECT_EQ(read_back->restart_to_update, "Restart for {version}");
  EXPECT_EQ(read_back->overlay, (std::map<std::string, std::string>{{"notRunning", "Not running"}}));
  EXPECT_EQ(read_back->notifications.size(), 2u);
  // `stats` was not in the input and keeps its empty default.
  EXPECT_TRUE(read_back->stats.empty());
}

TEST(TrayLabelsReading, WrongKindsFailWithTheExpectedKind) {
  struct Case {
    json::Json value;
    const char* expected;
  };
  // The first four cases fail inside a named member. A null, a number and a bare string are
  // neither array nor object, so their error names the record. In the array, "a" fits the first
  // member and 2 fails at the second.
  const Case cases[] = {
      {json::Json{{"tooltip", nullptr}}, "expected a string"},
      {json::Json{{"tooltip", 5}}, "expected a string"},
      {json::Json{{"overlay", "x"}}, "expected a map"},
      {json::Json{{"overlay", {{"notRunning", 1}}}}, "expected a string"},
      {json::Json(nullptr), "TrayLabels"},
      {json::Json(3), "TrayLabels"},
      {json::Json("labels"), "TrayLabels"},
      {json::Json::array({"a", 2}), "expected a string"},
  };
  for (const auto& c : cases) {
    auto r = read(c.value);
    ASSERT_FALSE(r) << c.value.dump();
    EXPECT_NE(r.error().text().find(c.expected), std::string::npos) << r.error().text();
  }
  // Members are taken in the byte order of their names: "overlay" fails
  // before "tooltip".
  auto both = read(json::Json{{"tooltip", 1}, {"overlay", 1}});
  ASSERT_FALSE(both);
  EXPECT_NE(both.error().text().find("expected a map"), std::string::npos) << both.error().text();
}

TEST(TrayLabelsReading, ArrayFormFollowsTheMemberOrder) {
  // Two elements reach `tooltip` and `stats`; `synced`, the third member, stays empty.
  auto two = read(json::Json::array({"tip", "{up} up"}));
  ASSERT_TRUE(two) << two.error().text();
  EXPECT_EQ(two->tooltip, "tip");
  EXPECT_EQ(two->stats, "{up} up");
  EXPECT_TRUE(two->synced.empty());

  json::Json full = json::Json::array();
  // Positions 0 to 23 are texts and 24 and 25 are maps. "t11" therefore lands in `folder`, the
  // twelfth member, and "t23" in `quit`, the last text.
  for (int i = 0; i < 24; ++i) full.push_back("t" + std::to_string(i));
  // The double braces make an object with one key, as a map member needs.
  full.push_back({{"k", "o"}});
  full.push_back({{"k", "n"}});
  auto all = read(full);
  ASSERT_TRUE(all) << all.error().text();
  EXPECT_EQ(all->quit, "t23");
  EXPECT_EQ(all->folder, "t11");
  EXPECT_EQ(all->overlay.at("k"), "o");
  EXPECT_EQ(all->notifications.at("k"), "n");

  json::Json long_one = json::Json::array();
  // One element more than the table holds. The length must be checked before the kinds: otherwise
  // the "x" at position 24 would fail first, as not being a map, and the error would not name 27.
  for (int i = 0; i < 27; ++i) long_one.push_back("x");
  auto too_long = read(long_one);
  ASSERT_FALSE(too_long);
  EXPECT_NE(too_long.error().text().find("27"), std::string::npos) << too_long.error().text();
}

TEST(TrayLabelsReading, EqualityCoversEveryTextAndBothMaps) {
  TrayLabels a;
  a.quit = "Quit";
  a.overlay = {{"notRunning", "x"}};
  // `b` starts as a copy and is reset before each further change, so each inequality rests on a
  // single member.
  TrayLabels b = a;
  EXPECT_EQ(a, b);
  // A key with an empty value still makes the maps differ.
  b.notifications["updateTitle"] = "";
  EXPECT_NE(a, b);
  b = a;
  // The key stays the same here, so only the value can tell the maps apart.
  b.overlay["notRunning"] = "y";
  EXPECT_NE(a, b);
  b = a;
  b.restart_to_update = " ";
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace drive::tray
