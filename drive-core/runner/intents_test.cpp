// Imports and discards of a streaming drive, over a real folder, store and
// service.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "runner_rig.h"

namespace drive {
namespace {

using runner_testing::read_file;
using runner_testing::RunnerRig;
using runner_testing::write_file;

class Intents : public ::testing::Test {
 protected:
  void SetUp() override { rig.settle(); }

  // A source file outside the drive folder.
  std::filesystem::path source(const std::string& name, const std::string& content) {
    const auto p = rig.dir / "incoming" / name;
    write_file(p, content);
    return p;
  }
  ImportId intend_import(const std::filesystem::path& src, const std::string& name,
                         std::vector<std::string> folders = {}) {
    Import imp;
    imp.parent_id = root_of(rig.ns);
    imp.name = name;
    imp.source = src.string();
    imp.created_at = rig.clock->wall_ms();
    imp.folders = std::move(folders);
    intend(Intent{intent::Import{imp}});
    return imp.id;
  }
  void intend(Intent intent) {
    Store store = Store::open(rig.store_path, rig.identity).value();
    ASSERT_TRUE(store.intend(intent, rig.clock->wall_ms()).ok());
  }
  Snapshot stored() {
    Store store = Store::open(rig.store_path, rig.identity).value();
    return store.snapshot(true).value();
  }

  RunnerRig rig{RunnerMode::Managed};
};

TEST_F(Intents, AnImportJoinsAnExistingFolderByCaseAndSyncs) {
  std::filesystem::create_directories(rig.at("photos"));
  rig.touched();
  rig.settle();
  const auto src = source("pic.jpg", "jpeg bytes");
  const ImportId id = intend_import(src, "pic.jpg", {"Photos"});
  ASSERT_TRUE(rig.cycle().ok());
  EXPECT_EQ(read_file(rig.at("photos/pic.jpg")), "jpeg bytes");
  EXPECT_FALSE(std::filesystem::exists(rig.at("Photos")));
  EXPECT_FALSE(std::filesystem::exists(src));
  const Snapshot snap = stored();
  EXPECT_TRUE(snap.imports.empty());
  ASSERT_EQ(snap.index->count("photos/pic.jpg"), 1u);
  EXPECT_EQ(snap.index->at("photos/pic.jpg").id, id.as<NodeId>());
  ASSERT_EQ(snap.pins.count(id.as<NodeId>()), 1u);
  EXPECT_EQ(snap.pins.at(id.as<NodeId>()).kind, PinKind::Cached);
  rig.settle();
  EXPECT_EQ(rig.remote().count("photos/pic.jpg"), 1u);
}

TEST_F(Intents, BadImportsEndWithTheirCode) {
  const auto bad_name = source("x", "x");
  intend_import(bad_name, "a/b");
  intend_import(rig.dir / "incoming" / "missing", "m.txt");
  ASSERT_TRUE(rig.cycle().ok());
  EXPECT_FALSE(std::filesystem::exists(bad_name));
  std::map<std::string, std::string> errors;
  for (const auto& e : rig.access().status().errors) errors[e.path] = e.message;
  EXPECT_EQ(errors, (std::map<std::string, std::string>{{"a/b", "invalid_name"}, {"m.txt", "source_missing"}}));
  EXPECT_TRUE(stored().imports.empty());
}

TEST_F(Intents, ALinkedSourceIsPlacedAsTheFileItNames) {
  const auto real = source("real.txt", "through a link");
  const auto link = rig.dir / "incoming" / "link.txt";
  std::filesystem::create_symlink(real, link);
  intend_import(link, "placed.txt");
  ASSERT_TRUE(rig.cycle().ok());
  EXPECT_FALSE(std::filesystem::is_symlink(rig.at("placed.txt")));
  EXPECT_EQ(read_file(rig.at("placed.txt")), "through a link");
  EXPECT_TRUE(stored().imports.empty());
}

// The import's folder swapped for a link since the last scan: the file does
// not land where the link points, and the source is kept.
TEST_F(Intents, AnImportNeverLandsWhereALinkPoints) {
  intend_import(source("first.txt", "first"), "first.txt", {"box"});
  rig.settle();
  ASSERT_EQ(stored().index->count("box"), 1u);
  const auto outside = rig.dir / "outside";
  std::filesystem::create_directories(outside);
  std::filesystem::rename(rig.at("box"), rig.dir / "box-moved");
  std::filesystem::create_directory_symlink(outside, rig.at("box"));
  const auto src = source("f.txt", "precious");
  intend_import(src, "f.txt", {"box"});
  EXPECT_FALSE(rig.cycle().ok());
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  EXPECT_EQ(read_file(src), "precious");
  EXPECT_EQ(stored().imports.size(), 1u);
}

TEST_F(Intents, AClashGetsAConflictedCopyNameAndTheSameFileIsTakenAsIs) {
  // Imported files stay on disk: they are kept as cached.
  intend_import(source("report.pdf", "theirs"), "report.pdf");
  rig.settle();
  const NodeId existing = stored().index->at("report.pdf").id;

  intend_import(source("report.pdf", "mine"), "report.pdf");
  ASSERT_TRUE(rig.cycle().ok());
  EXPECT_EQ(read_file(rig.at("report.pdf")), "theirs");
  const Snapshot snap = stored();
  const IndexEntry* copy = nullptr;
  for (const auto& [path, e] : *snap.index) {
    if (path.find("conflicted copy") != std::string::npos) copy = &e;
  }
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(read_file(rig.at(copy->path)), "mine");
  // Uploaded as a conflicted copy of the existing file (its marks are
  // cleared once the service has it).
  const auto open = rig.client().open_conflicts(rig.ns).value();
  EXPECT_EQ(open, (std::vector<OpenConflict>{OpenConflict{existing, copy->id}}));

  // An identical file already in place is recorded without a copy.
  write_file(rig.at("same.txt"), "same");
  const auto src = source("same.txt", "same");
  const ImportId id = intend_import(src, "same.txt");
  ASSERT_TRUE(rig.cycle().ok());
  EXPECT_EQ(stored().index->at("same.txt").id, id.as<NodeId>());
  EXPECT_FALSE(std::filesystem::exists(src));
}

// Something at the target that the landing's look did not show (here a
// pipe, which the disk layer reports as nothing) is never replaced: the
// file goes beside it under a conflicted-copy name.
TEST_F(Intents, AnImportNeverReplacesWhatHoldsItsTarget) {
  ASSERT_EQ(::mkfifo(rig.at("notes.txt").c_str(), 0600), 0);
  const auto src = source("notes.txt", "imported");
  intend_import(src, "notes.txt");
  ASSERT_TRUE(rig.cycle().ok());
  EXPECT_EQ(std::filesystem::status(rig.at("notes.txt")).type(), std::filesystem::file_type::fifo);
  const Snapshot snap = stored();
  EXPECT_TRUE(snap.imports.empty());
  std::string placed;
  for (const auto& [path, e] : *snap.index) {
    if (path.find("conflicted copy") != std::string::npos) placed = path;
  }
  ASSERT_FALSE(placed.empty());
  EXPECT_EQ(read_file(rig.at(placed)), "imported");
  EXPECT_FALSE(std::filesystem::exists(src));
}

TEST_F(Intents, ADiscardRemovesTheSubtreeAndCancelsItsImport) {
  intend_import(source("f.txt", "f"), "f.txt", {"box", "inner"});
  rig.settle();
  ASSERT_EQ(read_file(rig.at("box/inner/f.txt")), "f");
  const NodeId box = stored().index->at("box").id;
  intend(Intent{intent::Discard{box}});
  // A pending import with the discarded id is cancelled.
  Import imp;
  imp.id = box.as<ImportId>();
  imp.parent_id = root_of(rig.ns);
  imp.name = "never.txt";
  const auto src = source("never.txt", "n");
  imp.source = src.string();
  intend(Intent{intent::Import{imp}});

  ASSERT_TRUE(rig.cycle().ok());
  EXPECT_FALSE(std::filesystem::exists(rig.at("box")));
  EXPECT_FALSE(std::filesystem::exists(rig.at("never.txt")));
  EXPECT_FALSE(std::filesystem::exists(src));
  const Snapshot snap = stored();
  EXPECT_TRUE(snap.imports.empty());
  EXPECT_TRUE(snap.discards.empty());
  EXPECT_EQ(snap.index->count("box/inner/f.txt"), 0u);
  EXPECT_EQ((*snap.trees)[Tree::Local].count(box), 0u);
  EXPECT_EQ((*snap.trees)[Tree::Synced].count(box), 0u);
}

}  // namespace
}  // namespace drive
