// A second launch of the real program (its front) hands its arguments over
// to this process, which owns the single-instance name: one billing link
// reaches the queue, several arguments carry no link, a relative file name
// is read from the second launch's working folder, a link opened through
// the desktop (gio open, with the handler registered in the run's own XDG
// folders) arrives the same way, and the front forwards without the full
// program or the window libraries. Without a running instance, or with an
// owner of the name that does not take the hand-over, the front ends with
// the start-up failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>

#include "app/lifecycle.h"
#include "app/open_core.h"
#include "desktop/testing/process.h"
#include "desktop/testing/scratch.h"
#include "desktop/launch/early_hand_overs.h"
#include "desktop/launch/hand_over.h"
#include "desktop/launch/program_path.h"
#include "desktop/links/deep_links.h"
#include "desktop/links/watch_links.h"
#include "desktop/shell/single_instance.h"

namespace drive::app {
namespace {

namespace fs = std::filesystem;
using desktop::testing::run;

const std::string kLink =
    "ulo-drive://billing?organization=0f8fad5b-d9cb-469f-a165-70867728950e&checkout=7c9e6679-7425-40de-944b-e07fc1f90ae7";

class WaitingFront final : public desktop::Front {
 public:
  void show_main() override {
    std::lock_guard lock(mutex_);
    ++shown_;
    changed_.notify_all();
  }
  Status emit(const std::string& event, const json::Json&) override {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    changed_.notify_all();
    return ok();
  }
  // Waits (generously) until `event` has been sent `times` times.
  bool wait_for(const std::string& event, std::size_t times = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(120),
                             [&] { return std::count(events_.begin(), events_.end(), event) >= long(times); });
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  int shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  bool wait_shown() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(120), [&] { return shown_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  int shown_ = 0;
};

class HandOverTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(links::watch_links(handler, queue, front));
    guard = shell::SingleInstance::acquire(kAppId, {"test"}, "", [this](std::vector<std::string> args, std::string working) {
      hand_over_to(&handler, &drops, *front, args, working);
    });
    ASSERT_EQ(guard->outcome(), shell::SingleInstance::Outcome::First);
  }
  void TearDown() override {
    ::unsetenv("APPIMAGE");
    guard->release();
  }

  desktop::testing::ScratchDir dir;
  links::LinkHandler handler{{"ulo-drive"}};
  std::shared_ptr<links::DeepLinks> queue = std::make_shared<links::DeepLinks>();
  drops::Drops drops;
  std::shared_ptr<WaitingFront> front = std::make_shared<WaitingFront>();
  std::unique_ptr<shell::SingleInstance> guard;
};

TEST_F(HandOverTest, ASecondLaunchWithOneBillingLinkQueuesIt) {
  auto second = run({ULO_DRIVE_PROGRAM, kLink});
  ASSERT_EQ(second.status, 0) << second.err;
  ASSERT_TRUE(front->wait_for("deep-link://received"));
  auto taken = queue->take();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].checkout_id, "7c9e6679-7425-40de-944b-e07fc1f90ae7");
  EXPECT_GE(front->shown(), 1);
}

TEST_F(HandOverTest, SeveralArgumentsCarryNoLinkButTheirFilesArrive) {
  desktop::testing::write_text(dir / "notes.txt", "from elsewhere");
  // The second launch runs in another working folder and names the file
  // relative to it.
  auto second = run({"sh", "-c", "cd \"$0\" && exec \"$1\" \"$2\" notes.txt", dir.path().string(), ULO_DRIVE_PROGRAM,
                     kLink});
  ASSERT_EQ(second.status, 0) << second.err;
  ASSERT_TRUE(front->wait_for("app://dropped"));
  EXPECT_EQ(front->events(), std::vector<std::string>{"app://dropped"});
  EXPECT_TRUE(queue->take().empty());
  auto taken = drops.take();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].name, "notes.txt");
  auto read = drops.read(taken[0].id);
  ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(read));
  const auto& bytes = std::get<std::vector<std::uint8_t>>(read);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "from elsewhere");
}

TEST_F(HandOverTest, ALinkOpenedThroughTheDesktopReachesTheRunningInstance) {
  ::setenv("APPIMAGE", ULO_DRIVE_PROGRAM, 1);
  ASSERT_TRUE(handler.register_schemes());
  auto opened = run({"gio", "open", kLink});
  ASSERT_EQ(opened.status, 0) << opened.err;
  ASSERT_TRUE(front->wait_for("deep-link://received"));
  EXPECT_EQ(queue->take().size(), 1u);
}

// The front copied alone into a folder: a launch from there cannot start
// the full program.
fs::path front_alone(const desktop::testing::ScratchDir& dir) {
  const fs::path copy = dir / launch::kFrontName;
  fs::copy_file(ULO_DRIVE_PROGRAM, copy);
  fs::permissions(copy, fs::perms(0755));
  return copy;
}

TEST_F(HandOverTest, TheFrontForwardsAloneWithoutTheWindowLibraries) {
  // The loader names every object it maps.
  auto second = run({front_alone(dir).string(), "--hidden"}, "", {"LD_DEBUG=files"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(front->wait_shown());
  ASSERT_NE(second.err.find("libgio-2.0.so"), std::string::npos) << second.err;
  for (const char* library : {"libgtk-3.so", "libwebkit2gtk-4.1.so", "libgstreamer-1.0.so"})
    EXPECT_EQ(second.err.find(library), std::string::npos) << library;
}

class FrontTest : public ::testing::Test {
 public:
  desktop::testing::ScratchDir dir;
};

// A launch that arrives while this instance is still starting is answered
// at once and kept; it reaches the handlers once they are ready.
TEST_F(FrontTest, AHandOverBeforeSetupIsKeptUntilTheProgramIsReady) {
  links::LinkHandler handler{{"ulo-drive"}};
  auto queue = std::make_shared<links::DeepLinks>();
  drops::Drops drops;
  auto front = std::make_shared<WaitingFront>();
  auto early = std::make_shared<launch::EarlyHandOvers>();
  auto guard = shell::SingleInstance::acquire(kAppId, {"test"}, "", [early](std::vector<std::string> args,
                                                                             std::string working) {
    early->deliver({std::move(args), std::move(working)});
  });
  ASSERT_EQ(guard->outcome(), shell::SingleInstance::Outcome::First);
  desktop::testing::write_text(dir / "early.txt", "kept");
  auto link = run({ULO_DRIVE_PROGRAM, kLink});
  ASSERT_EQ(link.status, 0) << link.err;
  auto file = run({ULO_DRIVE_PROGRAM, (dir / "early.txt").string()});
  ASSERT_EQ(file.status, 0) << file.err;

  // Setup is done: the kept launches arrive, in order.
  ASSERT_TRUE(links::watch_links(handler, queue, front));
  early->open([&](const launch::HandOverMessage& m) { hand_over_to(&handler, &drops, *front, m.arguments, m.working_dir); });
  ASSERT_TRUE(front->wait_for("app://dropped"));
  EXPECT_EQ(front->events(), (std::vector<std::string>{"deep-link://received", "app://dropped"}));
  EXPECT_EQ(queue->take().size(), 1u);
  auto taken = drops.take();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].name, "early.txt");
  guard->release();
}

// The guard serves its object before it takes the name: a launch that sees
// the name owned never meets a missing method. Checked at the moment the
// name is asked for, by trying to serve the same object there.
TEST_F(FrontTest, TheHandOverIsServedBeforeTheNameIsTaken) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  struct Probe {
    GDBusConnection* bus;
    std::atomic<int> asked{0};
    std::atomic<int> served_already{0};
  } probe{bus};
  const guint filter = g_dbus_connection_add_filter(
      bus,
      [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) -> GDBusMessage* {
        auto* p = static_cast<Probe*>(data);
        if (incoming || g_strcmp0(g_dbus_message_get_member(message), "RequestName") != 0) return message;
        const gchar* name = nullptr;
        g_variant_get(g_dbus_message_get_body(message), "(&su)", &name, nullptr);
        if (name != launch::guard_bus_name(kAppId)) return message;
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(launch::hand_over_introspection(), nullptr);
        static const GDBusInterfaceVTable none = {nullptr, nullptr, nullptr, {}};
        GError* error = nullptr;
        const guint id = g_dbus_connection_register_object(
            p->bus, launch::guard_object_path(kAppId).c_str(),
            g_dbus_node_info_lookup_interface(info, launch::kHandOverInterface), &none, nullptr, nullptr, &error);
        if (id != 0) g_dbus_connection_unregister_object(p->bus, id);
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS)) ++p->served_already;
        g_clear_error(&error);
        g_dbus_node_info_unref(info);
        ++p->asked;
        return message;
      },
      &probe, nullptr);
  auto guard = shell::SingleInstance::acquire(kAppId, {"test"}, "", [](std::vector<std::string>, std::string) {});
  g_dbus_connection_remove_filter(bus, filter);
  ASSERT_EQ(guard->outcome(), shell::SingleInstance::Outcome::First);
  EXPECT_EQ(probe.asked.load(), 1);
  EXPECT_EQ(probe.served_already.load(), 1);
  guard->release();
  g_object_unref(bus);
}

TEST_F(FrontTest, WithoutAnInstanceTheFrontStartsTheFullProgramBesideIt) {
  auto launched = run({front_alone(dir).string(), "--hidden"});
  EXPECT_EQ(launched.status, 101);
  EXPECT_NE(launched.err.find("fatal error: failed to build Ulo Drive: cannot start " +
                              (dir / launch::kFullProgramName).string() + ": "),
            std::string::npos)
      << launched.err;
}

TEST_F(FrontTest, AnOwnerThatDoesNotTakeTheHandOverFailsTheLaunch) {
  // This process owns the name but serves nothing at the guard's path.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", launch::guard_bus_name(kAppId).c_str(), 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  auto launched = run({front_alone(dir).string()});
  EXPECT_EQ(launched.status, 101);
  EXPECT_NE(launched.err.find("fatal error: failed to build Ulo Drive: failed to forward arguments to the running "
                              "instance: "),
            std::string::npos)
      << launched.err;
  reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "ReleaseName", g_variant_new("(s)", launch::guard_bus_name(kAppId).c_str()),
                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
  g_object_unref(bus);
}

}  // namespace
}  // namespace drive::app
