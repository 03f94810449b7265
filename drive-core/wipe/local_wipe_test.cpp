/*
 * Checks which folders a wipe may delete, what it really removes from disk, and how the list of
 * synced folders is read from the sync files. The folder rule is tested on path text alone, while
 * the removal tests build real trees in a temporary folder and compare the whole report as well as
 * what is left on disk. Report lists and folder lists are compared as ordered vectors, so the
 * order in which the wipe handles its input is part of what is tested.
 */
#include "drive/wipe/local_wipe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drive/testing/fifo.h"
#include "drive/testing/temp_dir.h"

namespace drive::wipe {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

// The parent folder must already exist, and a failed write goes unreported here. The stream closes
// on return, so the text is in the file before the call under test reads it.
void write_text(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

TEST(LocalWipe, SafetyTestRefusesShallowRelativeAndEnclosingFolders) {
  const fs::path data = "/home/u/.local/share/app";
  const std::pair<const char*, bool> cases[] = {
      {"", false},
      {"relative/a/b/c", false},
      {"/", false},
      {"/home", false},
      {"/home/u", false},
      {"/home//u/.", false},              // still two names
      {"/home/u/Drive", true},
      {"/home//u/./Drive/", true},
      {"/home/u/../u/Drive", false},
      {"/home/u/Drive/..", false},
      {"/home/u/.local", false},          // ancestors of the data directory
      {"/home/u/.local/share", false},
      {"/home/u/.local/share/app", false},
      {"/home/u/.local/share/app/", false},
      {"/home/u/.local/share/app/stores", true},  // inside it
      {"/home/u/.local/share/application", true},  // a sibling sharing a prefix
      {"/home/u/.local/share/ap", true},
  };
  // Paths are compared name by name, not as text: ".../share/ap" has as many names as the data
  // directory but differs in the last, so it may go, while ".../share" matches all of its four
  // names and is refused.
  for (const auto& [folder, deletable] : cases) EXPECT_EQ(deletable_folder(folder, data), deletable) << folder;
  // A dotted spelling of the data directory still protects its ancestors.
  EXPECT_FALSE(deletable_folder("/home/u/.local/share", "/home/u/.local/share/x/../app"));
}

TEST(LocalWipe, DeletesAcceptedFoldersAndStateWithoutFollowingLinks) {
  drive::testing::TempDir tmp;
  const fs::path root = tmp.path();
  const fs::path data = root / "config/app";
  fs::create_directories(data / "stores");
  write_text(data / "stores/one.sqlite", "db");
  write_text(data / "sync.json", "{}");
  write_text(data / "sync.bak", "{}");
  // Empty on purpose: the wipe removes the sync files by name and never parses them.
  write_text(data / "sync.invalid", "");
  write_text(data / "wipe.json", "kept");  // not the local wipe's to remove

  // Outside every deleted tree, reachable only through links.
  fs::create_directories(root / "outside/dir");
  write_text(root / "outside/dir/keep.txt", "keep");
  write_text(root / "outside/keep-file.txt", "keep");

  const fs::path drive = root / "home/u/Drive";
  fs::create_directories(drive / "sub/deeper");
  write_text(drive / "a.txt", "a");
  write_text(drive / "sub/deeper/b.txt", "b");
  fs::create_directory_symlink(root / "outside/dir", drive / "sub/link-to-dir");
  fs::create_symlink(root / "outside/keep-file.txt", drive / "link-to-file");

  const fs::path bound_link = root / "home/u/LinkedDrive";
  // The bound folder is itself a link, to the parent of both keep files, so following it would
  // delete everything the checks below expect to survive.
  fs::create_directory_symlink(root / "outside", bound_link);

  const fs::path locked_parent = root / "home/u/locked";
  const fs::path locked = locked_parent / "Drive";
  fs::create_directories(locked);
  write_text(locked / "c.txt", "c");
  // Removing a folder takes write permission on its parent, so the lock sits there. Read and
  // search stay allowed, so the wipe can still see the folder afterwards and reports it as failed.
  fs::permissions(locked_parent, fs::perms(0555));
  const bool can_lock = ::geteuid() != 0;  // permissions do not stop root
  // lstat fails on this name with an error other than "not there", so it must be reported as
  // failed instead of being skipped like the missing folder.
  const fs::path uninspectable = root / "home/u" / std::string(300, 'n');  // name too long

  const WipeReport report = wipe_local_state(data, {
                                                       drive,
                                                       root / "home/u/Missing",
                                                       bound_link,
                                                       locked,
                                                       uninspectable,
                                                       "relative/a/b/c",
                                                       root,          // too shallow under /tmp
                                                       data,          // the data directory itself
                                                       root / "config",  // and an ancestor of it
                                                   });
  fs::permissions(locked_parent, fs::perms(0755));

  // Entries follow the order of the folders passed in, then the fixed state names. The missing
  // folder appears in no list.
  Paths removed = {drive, bound_link};
  Paths failed;
  if (can_lock) {
    failed.push_back(locked);
  } else {
    removed.push_back(locked);
  }
  failed.push_back(uninspectable);
  removed.push_back(data / "stores");
  removed.push_back(data / "sync.json");
  removed.push_back(data / "sync.bak");
  removed.push_back(data / "sync.invalid");
  EXPECT_EQ(report.removed, removed);
  EXPECT_EQ(report.failed, failed);
  // Refused folders are reported as passed in, without touching the disk. Were root accepted, the
  // data directory and the outside files would go with it.
  EXPECT_EQ(report.kept, (Paths{"relative/a/b/c", root, data, root / "config"}));

  EXPECT_FALSE(fs::exists(fs::symlink_status(drive)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(bound_link)));
  EXPECT_TRUE(fs::exists(root / "outside/dir/keep.txt"));
  EXPECT_TRUE(fs::exists(root / "outside/keep-file.txt"));
  EXPECT_TRUE(fs::exists(data / "wipe.json"));
  EXPECT_TRUE(fs::exists(root / "home/u"));
}

TEST(LocalWipe, RemovePathsTakesAnyPathAndSkipsMissingOnes) {
  drive::testing::TempDir tmp;
  write_text(tmp / "file", "x");
  fs::create_symlink(tmp / "nowhere", tmp / "dangling");
  // No folder rule applies here, so nothing can land in kept. The dangling link is removed because
  // the link itself is examined, not its target. By the time "file/under" is tried, "file" is
  // gone, and a path below a missing or plain file counts as missing.
  const WipeReport report = remove_paths({tmp / "file", tmp / "missing", tmp / "dangling", tmp / "file/under"});
  EXPECT_EQ(report.removed, (Paths{tmp / "file", tmp / "dangling"}));
  EXPECT_TRUE(report.failed.empty());
  EXPECT_TRUE(report.kept.empty());
}

TEST(LocalWipe, BoundFoldersFromSyncJson) {
  drive::testing::TempDir dir;
  EXPECT_TRUE(bound_folders(dir.path()).empty());  // no file

  // Wrongly shaped JSON gives no folders, and a bad entry is skipped without losing its
  // neighbours. "/home/u/Drive/" repeats the first folder's names and is dropped, while
  // "/home/u//Drive2" is new and keeps its spelling.
  const std::pair<const char*, Paths> cases[] = {
      {"not json", {}},
      {"{}", {}},
      {R"({"bindings":{"folder":"/a/b/c"}})", {}},
      {R"([{"folder":"/a/b/c"}])", {}},
      {R"({"version":2,"bindings":[
          {"folder":"/home/u/Drive","copyFolder":"/home/u/Copy","namespaceId":"x"},
          {"folder":"/home/u/Drive/","copyFolder":""},
          {"folder":"","copyFolder":"/media/disk/Drive"},
          {"folder":7,"copyFolder":null},
          "stray",
          {"copyFolder":"/home/u/Copy"},
          {"folder":"/home/u//Drive2"}
        ]})",
       {"/home/u/Drive", "/home/u/Copy", "/media/disk/Drive", "/home/u//Drive2"}},
  };
  for (const auto& [text, expected] : cases) {
    write_text(dir / "sync.json", text);
    EXPECT_EQ(bound_folders(dir.path()), expected) << text;
  }
}

// Every folder the device ever synced that a file still names: the record,
// its last good copy and one set aside as unusable, with their retired
// folders; a FIFO in the record's place is not waited on.
TEST(LocalWipe, BoundFoldersOfEveryKeptSyncFile) {
  drive::testing::TempDir dir;
  drive::testing::make_fifo(dir / "sync.json");
  // The raw string needs its own delimiter because the folder name ends in a parenthesis followed
  // by a quote, which would close a plain one.
  write_text(dir / "sync.bak", R"j({"bindings":[{"folder":"/home/u/Ulo Drive/Org (2)"}],
                                  "retired":["/home/u/Ulo Drive/Org", 7, "/home/u/Ulo Drive/Older"]})j");
  write_text(dir / "sync.invalid", R"({"bindings":[{"folder":"/home/u/Ulo Drive/Org"},
                                                   {"folder":"/home/u/Ulo Drive/Team","copyFolder":"/media/x/Team"}]})");
  Paths got;
  ASSERT_TRUE(drive::testing::returns_despite_fifo(dir / "sync.json", [&] { got = bound_folders(dir.path()); }));
  // "Org" is listed once although both files name it: the retired entry of the first file comes
  // before the binding in the second.
  EXPECT_EQ(got, (Paths{"/home/u/Ulo Drive/Org (2)", "/home/u/Ulo Drive/Org", "/home/u/Ulo Drive/Older",
                        "/home/u/Ulo Drive/Team", "/media/x/Team"}));
  // Duplicates are tracked per call, so "Org" shows up again when this file is read alone.
  EXPECT_EQ(folders_named(dir / "sync.invalid"), (Paths{"/home/u/Ulo Drive/Org", "/home/u/Ulo Drive/Team", "/media/x/Team"}));
}

}  // namespace
}  // namespace drive::wipe
