// Items on disk that the drive cannot replace, standing where the service
// has something that must come down: each becomes a lasting per-path
// failure, tried less and less often, while the rest of the drive settles.
#include <gtest/gtest.h>

#include "runner_rig.h"

namespace drive {
namespace {

using runner_testing::read_file;
using runner_testing::RunnerRig;
using runner_testing::write_file;

std::map<std::string, std::string> errors_of(const NamespaceStatus& s) {
  std::map<std::string, std::string> out;
  for (const FileError& e : s.errors) out[e.path] = e.message;
  return out;
}

TEST(Obstruction, ALinkInTheWayIsALastingFailureAndTheDriveSettles) {
  RunnerRig rig;
  drive::testing::TempDir outside;
  write_file(outside / "elsewhere.txt", "not the drive's");
  std::filesystem::create_symlink(outside / "elsewhere.txt", rig.at("report.txt"));
  std::filesystem::create_directory_symlink(outside.path(), rig.at("photos"));
  const DeviceId other = rig.seeded.other_device;
  const NodeId root = root_of(rig.ns);
  ASSERT_TRUE(rig.service->remote_write_file(rig.ns, other, root, "report.txt", "remote report").ok());
  ASSERT_TRUE(rig.service->remote_create_folder(rig.ns, other, root, "photos").ok());
  ASSERT_TRUE(rig.service->remote_write_file(rig.ns, other, rig.remote_id("photos"), "a.jpg", "jpeg").ok());
  ASSERT_TRUE(rig.service->remote_write_file(rig.ns, other, root, "other.txt", "fine").ok());

  // Three minutes of cycles, two seconds apart; without a back-off every
  // cycle would try the blocked items again.
  int batches = 0;
  for (int i = 0; i < 90; ++i) {
    rig.published.clear();
    ASSERT_TRUE(rig.cycle().ok());
    for (const auto& s : rig.published) batches += s.state == SyncState::Syncing ? 1 : 0;
  }
  EXPECT_LE(batches, 20);

  const NamespaceStatus& status = rig.access().status();
  EXPECT_EQ(status.state, SyncState::Error);
  const auto errors = errors_of(status);
  EXPECT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors.at("report.txt"), "something already exists at that path");
  EXPECT_EQ(errors.at("photos"), "something already exists at that path");
  EXPECT_EQ(errors.at("photos/a.jpg"), "waiting for the folder on disk");
  EXPECT_EQ(read_file(rig.at("other.txt")), "fine");
  EXPECT_TRUE(std::filesystem::is_symlink(rig.at("report.txt")));
  EXPECT_EQ(read_file(outside / "elsewhere.txt"), "not the drive's");
  EXPECT_FALSE(std::filesystem::exists(outside / "a.jpg"));

  // Once the links are gone the items come down at their next try, within
  // the longest back-off, and their failures go with them.
  std::filesystem::remove(rig.at("report.txt"));
  std::filesystem::remove(rig.at("photos"));
  rig.touched();
  for (int i = 0; i < 12 && rig.access().status().state != SyncState::UpToDate; ++i) {
    rig.clock->advance(std::chrono::seconds(30));
    ASSERT_TRUE(rig.cycle().ok());
  }
  rig.settle();
  EXPECT_TRUE(rig.access().status().errors.empty());
  EXPECT_EQ(read_file(rig.at("report.txt")), "remote report");
  EXPECT_EQ(read_file(rig.at("photos/a.jpg")), "jpeg");
  rig.expect_agree();
}

}  // namespace
}  // namespace drive
