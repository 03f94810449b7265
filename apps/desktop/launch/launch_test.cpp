// The launch's shared pieces without a bus: the guard's names, the
// hand-over message as the running instance reads it, and the path the
// desktop entries name.
#include <gtest/gtest.h>

#include "desktop/testing/scratch.h"
#include "desktop/launch/hand_over.h"
#include "desktop/launch/program_path.h"

namespace drive::launch {
namespace {

namespace fs = std::filesystem;

// Dots in the id become slashes in the object path. D-Bus path elements allow only letters, digits
// and underscores, so "my-app" has to turn into "my_app", while the bus name simply gains a
// suffix.
TEST(GuardNames, AreMadeFromTheApplicationId) {
  EXPECT_EQ(guard_bus_name(kAppId), "com.brackenvolts.drive.SingleInstance");
  EXPECT_EQ(guard_object_path(kAppId), "/com/brackenvolts/drive/SingleInstance");
  EXPECT_EQ(guard_object_path("org.my-app.x"), "/org/my_app/x/SingleInstance");
}

TEST(HandOverMessage, ReadsBackWhatWasSentWithInvalidBytesReplaced) {
  // A lone 0xE9 or 0xFF byte is not valid UTF-8, which GVariant strings must be. Each comes back
  // as U+FFFD, the bytes EF BF BD, and the empty last argument must survive the trip.
  const HandOverMessage sent{{"/usr/bin/ulo-drive", "--hidden", std::string("caf\xe9.txt"), ""},
                             std::string("/home/u/\xff")};
  // Sinking takes over a floating reference, so the single unref below releases the message.
  GVariant* parameters = g_variant_ref_sink(hand_over_parameters(sent));
  // The wire type is a tuple of a string array and one string: the arguments, then the working
  // directory.
  ASSERT_TRUE(g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ass)")));
  const HandOverMessage read = read_hand_over(parameters);
  g_variant_unref(parameters);
  EXPECT_EQ(read.arguments,
            (std::vector<std::string>{"/usr/bin/ulo-drive", "--hidden", "caf\xef\xbf\xbd.txt", ""}));
  EXPECT_EQ(read.working_dir, "/home/u/\xef\xbf\xbd");
}

void make_executable(const fs::path& path, fs::perms mode = fs::perms(0755)) {
  desktop::testing::write_text(path, "#!/bin/sh\n");
  fs::permissions(path, mode);
}

// Entries name the front beside the full program when it can run there.
TEST(EntryProgram, NamesTheFrontBesideTheFullProgram) {
  desktop::testing::ScratchDir dir;
  fs::create_directories(dir / "both");
  make_executable(dir / "both" / kFrontName);
  make_executable(dir / "both" / kFullProgramName);
  fs::create_directories(dir / "alone");
  make_executable(dir / "alone" / kFullProgramName);
  fs::create_directories(dir / "not-runnable");
  // Mode 0644 leaves the front present but without an execute bit, so the access check refuses it
  // even when the tests run as root.
  make_executable(dir / "not-runnable" / kFrontName, fs::perms(0644));
  make_executable(dir / "not-runnable" / kFullProgramName);
  // This name is not the full program's, so it must come back unchanged although a runnable front
  // lies beside it.
  make_executable(dir / "both" / "ulo-drive-test-key");

  struct Case {
    fs::path self;
    fs::path named;
  } cases[] = {
      {dir / "both" / kFullProgramName, dir / "both" / kFrontName},
      {dir / "both" / "ulo-drive-test-key", dir / "both" / "ulo-drive-test-key"},
      {dir / "alone" / kFullProgramName, dir / "alone" / kFullProgramName},
      {dir / "not-runnable" / kFullProgramName, dir / "not-runnable" / kFullProgramName},
  };
  for (const auto& c : cases) EXPECT_EQ(entry_program(c.self), c.named) << c.self;
  EXPECT_EQ(full_program_beside(dir / "both" / kFrontName), dir / "both" / kFullProgramName);
}

}  // namespace
}  // namespace drive::launch
