// The Tray state over a recording icon: what reaches the icon for a first
// status, for repeats, for kind changes and for new labels.
#include "desktop/tray/tray.h"

#include <gtest/gtest.h>

namespace drive::tray {
namespace {

// Logs the calls in order, the menu with its item count, so a test can compare the whole sequence
// and not just the last state.
struct Recording final : TrayIcon {
  std::vector<std::string> calls;
  std::vector<icons::Image> images;
  std::string tooltip;
  void set_image(icons::Image image) override {
    calls.push_back("image");
    images.push_back(std::move(image));
  }
  void set_menu(std::vector<MenuItem> items) override { calls.push_back("menu:" + std::to_string(items.size())); }
  void set_tooltip(std::string text) override {
    calls.push_back("tooltip");
    tooltip = std::move(text);
  }
};

sync::SyncStatus status(SyncState state) {
  sync::SyncStatus s;
  s.state = state;
  return s;
}

TrayLabels some_labels() {
  TrayLabels l;
  l.synced = "Synced";
  l.syncing = "Syncing";
  l.quit = "Quit";
  return l;
}

TEST(Tray, DrawsOnKindChangesAndRebuildsOnlyForNewViews) {
  Tray tray;
  Recording icon;
  // The kind is stored before the check for labels, which is why the later set_labels call sends
  // no second image.
  tray.refresh(&icon, status(SyncState::Syncing), std::nullopt);
  // No labels yet: the drawing only.
  EXPECT_EQ(icon.calls, (std::vector<std::string>{"image"}));
  EXPECT_EQ(icon.images[0].bytes, icons::render(icons::IconKind::Syncing, 32, false).bytes);
  tray.refresh(&icon, status(SyncState::Starting), std::nullopt);  // same kind
  EXPECT_EQ(icon.calls.size(), 1u);

  EXPECT_TRUE(tray.set_labels(&icon, some_labels(), status(SyncState::Syncing), std::nullopt));
  // Nine items without drives: status, separator, pause, open folder, open app, choose, separator,
  // check for updates, quit.
  EXPECT_EQ(icon.calls, (std::vector<std::string>{"image", "menu:9", "tooltip"}));
  // The tooltip and stats labels are empty here, so the state text stands alone, with no separator
  // and no second line.
  EXPECT_EQ(icon.tooltip, "Syncing");

  icon.calls.clear();
  tray.refresh(&icon, status(SyncState::Syncing), std::nullopt);
  EXPECT_TRUE(icon.calls.empty()) << "the same status changes nothing";

  tray.refresh(&icon, status(SyncState::UpToDate), std::nullopt);
  EXPECT_EQ(icon.calls, (std::vector<std::string>{"image", "menu:9", "tooltip"}));
  EXPECT_EQ(icon.images.back().bytes, icons::render(icons::IconKind::Synced, 32, false).bytes);

  icon.calls.clear();
  // The restart item replaces the check item, so the count stays nine. Neither update label is set
  // here, which leaves the ready flag to tell the two views apart.
  tray.refresh(&icon, status(SyncState::UpToDate), "2.0.0");  // update item only
  EXPECT_EQ(icon.calls, (std::vector<std::string>{"menu:9", "tooltip"}));
}

TEST(Tray, EqualLabelsChangeNothingAndOthersRebuildEvenForAnEqualView) {
  Tray tray;
  Recording icon;
  EXPECT_TRUE(tray.set_labels(&icon, some_labels(), status(SyncState::UpToDate), std::nullopt));
  icon.calls.clear();
  EXPECT_FALSE(tray.set_labels(&icon, some_labels(), status(SyncState::UpToDate), std::nullopt));
  EXPECT_TRUE(icon.calls.empty());

  TrayLabels other = some_labels();
  // The view never reads this text, so old and new views are equal. The rebuild comes from
  // set_labels dropping the stored view once the labels differ.
  other.notifications["updateTitle"] = "Update";  // not shown by the tray
  EXPECT_TRUE(tray.set_labels(&icon, other, status(SyncState::UpToDate), std::nullopt));
  EXPECT_EQ(icon.calls, (std::vector<std::string>{"menu:9", "tooltip"}));
}

TEST(Tray, NoIconMeansNothingHappensAndTheFirstIconDrawsLater) {
  Tray tray;
  // A null icon returns before the kind is stored; otherwise the next call would take the image
  // for already drawn.
  tray.refresh(nullptr, status(SyncState::UpToDate), std::nullopt);
  Recording icon;
  tray.refresh(&icon, status(SyncState::UpToDate), std::nullopt);
  EXPECT_EQ(icon.calls, (std::vector<std::string>{"image"}));
}

}  // namespace
}  // namespace drive::tray
