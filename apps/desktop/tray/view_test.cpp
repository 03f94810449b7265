// The tray's view and menu of a status: kinds and state texts, folder
// lines and their order, totals over every drive, tooltip, the optional
// items, and the menu built from a view.
#include "desktop/tray/view.h"

#include <gtest/gtest.h>

#include <functional>

#include "desktop/tray/menu.h"

namespace drive::tray {
namespace {

using icons::IconKind;

const std::string FSI = "\xE2\x81\xA8";
const std::string PDI = "\xE2\x81\xA9";
// Wraps expected text in the marks the view puts around names, sizes and versions. State texts and
// counts carry none, so the tests compare those bare.
std::string iso(const std::string& s) { return FSI + s + PDI; }

// Each text differs from the others, so a view that picks the wrong label fails the comparison
// instead of matching by chance.
TrayLabels labels() {
  TrayLabels l;
  l.tooltip = "Ulo Drive";
  l.stats = "up {up}, down {down}";
  l.synced = "Synced";
  l.syncing = "Syncing";
  l.starting = "Starting";
  l.paused = "Paused";
  l.offline = "Offline";
  l.error = "Error";
  l.read_only = "Read-only";
  l.signed_out = "Signed out";
  l.update_required = "Update required";
  l.folder = "{name}: {state}";
  l.not_synced = "Not synced";
  l.removing = "Removing";
  l.choose = "Choose";
  l.pause = "Pause";
  l.resume = "Resume";
  l.open_folder = "Open folder";
  l.open_app = "Open app";
  l.conflicts = "{count} conflicts";
  l.refused = "{count} refused";
  l.check_updates = "Check";
  l.restart_to_update = "Restart for {version}";
  l.quit = "Quit";
  return l;
}

// The drive name stays empty and the organization is "Org", which makes "Org" the expected
// fallback name when the folder yields none.
NamespaceStatus drive(const std::string& folder, SyncState state) {
  NamespaceStatus d;
  d.organization_name = "Org";
  d.kind = "personal";
  d.folder = folder;
  d.state = state;
  return d;
}

// The overall state and reason are set by hand, not derived from the drives, so a case can pair
// any state with any list of drives.
sync::SyncStatus status(SyncState state, std::vector<NamespaceStatus> drives = {},
                        std::optional<SyncReason> reason = std::nullopt) {
  sync::SyncStatus s;
  s.state = state;
  s.reason = reason;
  s.namespaces = std::move(drives);
  return s;
}

TEST(TrayView, KindAndStateTextFollowTheOverallStateAndReason) {
  struct Case {
    SyncState state;
    std::optional<SyncReason> reason;
    std::vector<NamespaceStatus> drives;
    IconKind kind;
    const char* text;
  };
  // This drive meets the read-only rule through its reason, since its state is Paused; drive B in
  // the cases below has no reason and can meet it only through its state.
  auto read_only_drive = drive("/h/A", SyncState::Paused);
  read_only_drive.reason = SyncReason::ReadOnly;
  // The two mixed lists differ only in drive B: up to date satisfies the rule, syncing breaks it
  // and gives the Paused icon. The text stays "Read-only" in both, because it looks at the overall
  // reason and never at the drives.
  const Case cases[] = {
      {SyncState::Starting, {}, {}, IconKind::Syncing, "Starting"},
      {SyncState::UpToDate, {}, {}, IconKind::Synced, "Synced"},
      {SyncState::Syncing, {}, {}, IconKind::Syncing, "Syncing"},
      {SyncState::Paused, {}, {}, IconKind::Paused, "Paused"},
      {SyncState::Offline, {}, {}, IconKind::Offline, "Offline"},
      {SyncState::Error, {}, {}, IconKind::Failing, "Error"},
      {SyncState::Removed, {}, {}, IconKind::SignedOut, "Signed out"},
      {SyncState::SignedOut, {}, {}, IconKind::SignedOut, "Signed out"},
      {SyncState::NotSynced, {}, {}, IconKind::Paused, "Not synced"},
      // Read-only: every drive read-only or up to date (none counts too).
      {SyncState::Paused, SyncReason::ReadOnly, {}, IconKind::ReadOnly, "Read-only"},
      {SyncState::NotSynced,
       SyncReason::ReadOnly,
       {read_only_drive, drive("/h/B", SyncState::UpToDate)},
       IconKind::ReadOnly,
       "Read-only"},
      {SyncState::Paused,
       SyncReason::ReadOnly,
       {read_only_drive, drive("/h/B", SyncState::Syncing)},
       IconKind::Paused,
       "Read-only"},
      // The text says read-only whatever the kind; update required wins.
      {SyncState::Error, SyncReason::ReadOnly, {}, IconKind::Failing, "Read-only"},
      {SyncState::Offline, SyncReason::UpdateRequired, {}, IconKind::Offline, "Update required"},
  };
  for (const auto& c : cases) {
    TrayView v = view(status(c.state, c.drives, c.reason), labels(), std::nullopt);
    EXPECT_EQ(v.kind, c.kind) << to_string(c.state);
    EXPECT_EQ(v.status, c.text) << to_string(c.state);
  }
}

TEST(TrayView, FolderLinesNameTheDriveAndSortStably) {
  auto a = drive("/home/u/Zeta", SyncState::Syncing);
  // The trailing slash leaves an empty last part, which is skipped, so the name is still "Alpha".
  auto b = drive("/home/u/Alpha/", SyncState::UpToDate);
  auto c = drive("", SyncState::UpToDate);  // no name: the drive's own name
  c.organization_name = "Acme";
  c.kind = "team";
  c.drive_name = "Design";
  // The "." at the end names nothing, so "Old" remains. The Syncing state must not show, since
  // removing comes first.
  auto removing = drive("/home/u/Old/.", SyncState::Syncing);
  removing.removing = true;
  auto twin1 = drive("/x/Same", SyncState::UpToDate);
  auto twin2 = drive("/y/Same", SyncState::UpToDate);
  auto gone = drive("/home/u/Gone", SyncState::Removed);
  // Ends in "..", so the name falls back to "Org"; the reason below then replaces the Paused text.
  auto dots = drive("/home/u/..", SyncState::Paused);
  dots.reason = SyncReason::UpdateRequired;
  // The drives go in unsorted, with twin2 ahead of twin1, so that keeping equal labels in their
  // given order can be told from sorting them some other way. Eight drives give seven lines,
  // because the removed one has none.
  TrayView v = view(status(SyncState::Syncing, {a, twin2, b, gone, c, twin1, removing, dots}), labels(), std::nullopt);

  // Ids are compared along with the labels, as the two "Same" lines could not be told apart by
  // their text.
  std::vector<std::pair<std::string, std::string>> lines;
  for (const auto& l : v.lines) lines.emplace_back(l.id, l.label);
  const std::string team = "Acme \xE2\x80\x93 Design";
  // The fallback name sorts like a folder name: "Acme" comes before "Alpha" because "c" is less
  // than "l".
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, std::string>>{
                       {c.namespace_id.to_string(), iso(team) + ": Synced"},
                       {b.namespace_id.to_string(), iso("Alpha") + ": Synced"},
                       {removing.namespace_id.to_string(), iso("Old") + ": Removing"},
                       {dots.namespace_id.to_string(), iso("Org") + ": Update required"},
                       {twin2.namespace_id.to_string(), iso("Same") + ": Synced"},
                       {twin1.namespace_id.to_string(), iso("Same") + ": Synced"},
                       {a.namespace_id.to_string(), iso("Zeta") + ": Syncing"},
                   }));
}

TEST(TrayView, APlaceholderInsideAFolderNameIsFilledByTheLaterKey) {
  auto d = drive("/home/u/{state} box", SyncState::UpToDate);
  TrayView v = view(status(SyncState::UpToDate, {d}), labels(), std::nullopt);
  ASSERT_EQ(v.lines.size(), 1u);
  // Filling the name first gives "{state} box: {state}", leaving the marks aside; the state value
  // then fills both places.
  EXPECT_EQ(v.lines[0].label, FSI + "Synced box" + PDI + ": Synced");
}

TEST(TrayView, TotalsCountEveryDriveRemovedOnesIncluded) {
  auto a = drive("/h/A", SyncState::UpToDate);
  a.conflicts = 2;
  // Only "too_large" counts here. With the "not_allowed" of the removed drive below, the total is
  // 2 out of four errors.
  a.errors = {{"x", "too_large", 0}, {"y", "infected", 0}, {"z", "unreadable", 0}};
  a.stats.today.upload_bytes = 1536;
  auto gone = drive("/h/B", SyncState::Removed);
  gone.conflicts = 1;
  gone.errors = {{"w", "not_allowed", 0}};
  gone.stats.today.download_bytes = 1048576;
  TrayView v = view(status(SyncState::UpToDate, {a, gone}), labels(), std::nullopt);
  EXPECT_EQ(v.lines.size(), 1u);
  EXPECT_EQ(v.conflicts, "3 conflicts");
  EXPECT_EQ(v.refused, "2 refused");
  // Sizes step by 1024: 1536 bytes read as 1.5 KB and 1048576 as 1 MB. The download comes from the
  // removed drive alone, so its bytes must have been added.
  EXPECT_EQ(v.tooltip, "Ulo Drive \xE2\x80\x93 Synced\nup " + iso("1.5 KB") + ", down " + iso("1 MB"));
}

TEST(TrayView, EmptyLabelsShapeTooltipAndOptionalItems) {
  auto d = drive("/h/A", SyncState::UpToDate);
  d.conflicts = 1;
  d.errors = {{"x", "too_large", 0}};
  TrayLabels l = labels();
  l.tooltip.clear();
  l.conflicts.clear();
  l.refused.clear();
  TrayView v = view(status(SyncState::UpToDate, {d}), l, std::nullopt);
  EXPECT_EQ(v.conflicts, std::optional<std::string>(""));  // present, empty
  EXPECT_EQ(v.refused, std::nullopt);                      // absent
  // With no tooltip label the state text comes first, without a separator. The stats label is
  // still set, so zero totals are shown.
  EXPECT_EQ(v.tooltip, "Synced\nup " + iso("0 B") + ", down " + iso("0 B"));
  // An empty stats text also drops the line break, leaving a tooltip of one line.
  l.stats.clear();
  EXPECT_EQ(view(status(SyncState::UpToDate), l, std::nullopt).tooltip, "Synced");
}

TEST(TrayView, NoDrivesGiveNoLinesAndNoCountItems) {
  // A count of zero leaves its item absent, even though both labels are set; the size totals have
  // no such rule and show 0 B.
  TrayView v = view(status(SyncState::UpToDate), labels(), std::nullopt);
  EXPECT_TRUE(v.lines.empty());
  EXPECT_FALSE(v.conflicts);
  EXPECT_FALSE(v.refused);
  EXPECT_EQ(v.tooltip, "Ulo Drive \xE2\x80\x93 Synced\nup " + iso("0 B") + ", down " + iso("0 B"));
}

TEST(TrayMenu, ItemsFollowTheViewInTheirFixedOrder) {
  auto d = drive("/h/A", SyncState::UpToDate);
  d.conflicts = 1;
  d.errors = {{"x", "not_allowed", 0}};
  auto s = status(SyncState::Paused, {d});
  // The view copies this flag on its own, apart from the state, so the test sets both.
  s.paused = true;
  TrayLabels l = labels();
  TrayView ready = view(s, l, "2.0.0");
  EXPECT_EQ(ready.update, "Restart for " + iso("2.0.0"));
  // Covers every optional entry at once: a folder line, both counts, resume in place of pause, and
  // restart in place of the update check. Separators are entries with empty id and text, and the
  // status line is disabled because it only informs.
  const std::vector<MenuItem> expected = {
      {"status", "Paused", false},
      {"folder:" + d.namespace_id.to_string(), iso("A") + ": Synced", true},
      {"", "", false},
      {"resume", "Resume", true},
      {"open-folder", "Open folder", true},
      {"open-app", "Open app", true},
      {"choose", "Choose", true},
      {"conflicts", "1 conflicts", true},
      {"refused", "1 refused", true},
      {"", "", false},
      {"restart-update", "Restart for " + iso("2.0.0"), true},
      {"quit", "Quit", true},
  };
  EXPECT_EQ(menu_items(ready, l), expected);

  // No drives, no pause and no update: the folder and count entries vanish, while both separators
  // stay, which leaves nine of the twelve entries.
  TrayView plain = view(status(SyncState::UpToDate), l, std::nullopt);
  std::vector<std::string> ids;
  for (const auto& item : menu_items(plain, l)) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"status", "", "pause", "open-folder", "open-app", "choose", "",
                                           "check-updates", "quit"}));
  EXPECT_EQ(plain.update, "Check");
}

TEST(TrayView, ViewsDifferOnAnyShownField) {
  const TrayLabels l = labels();
  auto d = drive("/h/A", SyncState::Syncing);
  d.uploads = 5;  // not shown
  TrayView first = view(status(SyncState::Syncing, {d}), l, std::nullopt);
  // Reusing the same drive object keeps its id and folder, so the upload count is the only
  // difference and the views must be equal.
  d.uploads = 9;
  EXPECT_EQ(view(status(SyncState::Syncing, {d}), l, std::nullopt), first);
  // A single byte is enough, as the total in the tooltip goes from 0 B to 1 B.
  d.stats.today.upload_bytes = 1;
  EXPECT_NE(view(status(SyncState::Syncing, {d}), l, std::nullopt), first);
  EXPECT_NE(view(status(SyncState::Syncing, {drive("/h/A", SyncState::Syncing)}), l, "1"), first);
}

}  // namespace
}  // namespace drive::tray

namespace drive::tray {
namespace {

// A status whose inputs compare the same must give the same view: every
// field the view reads is part of the inputs, and no other.
TEST(TrayViewInputs, EveryFieldTheViewReadsCounts) {
  auto base = status(SyncState::Syncing, {drive("/h/A", SyncState::Syncing), drive("/h/B", SyncState::UpToDate)});
  const ViewInputs inputs = ViewInputs::of(base, std::nullopt);
  EXPECT_TRUE(inputs.same(base, std::nullopt));
  // A field newly read by the view belongs in ViewInputs, in its comparison and in this table;
  // without the first two, Tray::refresh would skip a status that changes what is shown. Most
  // entries alter the second drive, so the comparison has to go past the first.
  std::vector<std::pair<const char*, std::function<void(sync::SyncStatus&)>>> changes = {
      {"state", [](sync::SyncStatus& s) { s.state = SyncState::Error; }},
      {"reason", [](sync::SyncStatus& s) { s.reason = SyncReason::ReadOnly; }},
      {"paused", [](sync::SyncStatus& s) { s.paused = true; }},
      {"drive dropped", [](sync::SyncStatus& s) { s.namespaces.pop_back(); }},
      {"id", [](sync::SyncStatus& s) { s.namespaces[0].namespace_id = NamespaceId::generate(); }},
      {"organization", [](sync::SyncStatus& s) { s.namespaces[1].organization_name = "Other"; }},
      {"kind", [](sync::SyncStatus& s) { s.namespaces[1].kind = "team"; }},
      {"drive name", [](sync::SyncStatus& s) { s.namespaces[1].drive_name = "D"; }},
      {"folder", [](sync::SyncStatus& s) { s.namespaces[1].folder = "/h/C"; }},
      {"drive state", [](sync::SyncStatus& s) { s.namespaces[1].state = SyncState::Offline; }},
      {"drive reason", [](sync::SyncStatus& s) { s.namespaces[1].reason = SyncReason::UpdateRequired; }},
      {"removing", [](sync::SyncStatus& s) { s.namespaces[1].removing = true; }},
      {"conflicts", [](sync::SyncStatus& s) { s.namespaces[1].conflicts = 1; }},
      {"refused", [](sync::SyncStatus& s) { s.namespaces[1].errors = {{"x", "not_allowed", 0}}; }},
      {"up", [](sync::SyncStatus& s) { s.namespaces[1].stats.today.upload_bytes = 1; }},
      {"down", [](sync::SyncStatus& s) { s.namespaces[1].stats.today.download_bytes = 1; }},
  };
  for (auto& [name, change] : changes) {
    // Each change starts from a fresh copy of the base, so it must be noticed alone and cannot
    // hide behind an earlier one.
    auto changed = base;
    change(changed);
    EXPECT_FALSE(inputs.same(changed, std::nullopt)) << name;
  }
  EXPECT_FALSE(inputs.same(base, "1.0.0"));
  auto unseen = base;
  unseen.namespaces[0].uploads = 7;
  // The error list changes but the refused count stays 0, since "infected" is not counted; the
  // inputs hold the count, not the list.
  unseen.namespaces[0].errors = {{"x", "infected", 0}};
  unseen.setup_needed = true;
  EXPECT_TRUE(inputs.same(unseen, std::nullopt));
}

}  // namespace
}  // namespace drive::tray
