// Deletes of whole folders between two devices of one account, each a runner
// with its own folder and store on the test thread (manual clocks), through
// one contract service: what a delete may take.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runner_rig.h"

namespace drive {
namespace {

using runner_testing::read_file;
using runner_testing::RunnerRig;
using runner_testing::write_file;

// Two devices that have synced `files`.
struct TwoDevices {
  explicit TwoDevices(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [path, content] : files) write_file(a.at(path), content);
    a.touched();
    a.settle();
    b.settle();
  }

  // Each device in turn, until both are quiet.
  void settle_both() {
    for (int round = 0; round < 2; ++round) {
      a.settle();
      b.settle();
    }
  }

  RunnerRig a;
  RunnerRig b{a, a.seeded.other_device};
};

void rename(RunnerRig& rig, const std::string& from, const std::string& to) {
  std::filesystem::rename(rig.at(from), rig.at(to));
  rig.touched();
}

void remove_folder(RunnerRig& rig, const std::string& path) {
  std::filesystem::remove_all(rig.at(path));
  rig.touched();
}

// A moves a file into a folder that the other device deletes, in every order
// in which the two changes can meet: the file survives on both devices, and
// the devices and the service agree.
struct Meeting {
  const char* what;
  std::function<void(TwoDevices&)> steps;
  std::string survivor;  // where the moved file ends up on both devices
  std::string content;
};

TEST(DeleteSafety, AFileMovedAcrossAFolderTheOtherSideDeletesSurvives) {
  const std::vector<Meeting> meetings = {
      {"A's move reaches the service before B plans its delete",
       [](TwoDevices& d) {
         rename(d.a, "inbox/f.txt", "archive/f.txt");
         d.a.settle();
         remove_folder(d.b, "archive");
         d.b.settle();
       },
       "archive/f.txt", "f"},
      {"B's delete reaches the service before A plans its move",
       [](TwoDevices& d) {
         remove_folder(d.b, "archive");
         d.b.settle();
         rename(d.a, "inbox/f.txt", "archive/f.txt");
         d.a.settle();
       },
       "archive/f.txt", "f"},
      {"A's move lands while B carries out a delete planned before it",
       [](TwoDevices& d) {
         rename(d.a, "inbox/f.txt", "archive/f.txt");
         remove_folder(d.b, "archive");
         // B's delete looks into the folder before asking for the trash.
         d.a.service->hold(fake::Endpoint::Children);
         std::atomic<bool> b_cycled{false};
         std::thread b_cycle([&] {
           EXPECT_TRUE(d.b.cycle().ok());
           b_cycled = true;
         });
         while (d.a.service->held(fake::Endpoint::Children) == 0 && !b_cycled)
           std::this_thread::sleep_for(std::chrono::milliseconds(1));
         const bool looked = d.a.service->held(fake::Endpoint::Children) != 0;
         EXPECT_TRUE(d.a.cycle().ok());
         d.a.service->release(fake::Endpoint::Children);
         b_cycle.join();
         EXPECT_TRUE(looked) << "B's delete went ahead without a look into the folder";
       },
       "archive/f.txt", "f"},
  };
  for (const auto& m : meetings) {
    SCOPED_TRACE(m.what);
    TwoDevices d({{"inbox/f.txt", "f"}, {"archive/old.txt", "old"}});
    m.steps(d);
    d.settle_both();
    for (RunnerRig* rig : {&d.a, &d.b}) {
      const bool kept = std::filesystem::exists(rig->at(m.survivor));
      EXPECT_TRUE(kept) << "lost on " << (rig == &d.a ? "A" : "B");
      if (kept) {
        EXPECT_EQ(read_file(rig->at(m.survivor)), m.content);
      }
      rig->expect_agree();
    }
    EXPECT_EQ(d.a.disk(), d.b.disk());
  }
}

}  // namespace
}  // namespace drive
