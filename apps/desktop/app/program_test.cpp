// The whole program under the test harness plus Xvfb, started as users
// start it, through its front: hidden start and a second launch, entries
// that name the front, signals as quit (also with a download held by the
// service), a setup that cannot open its data folder, an autostart folder
// that cannot be written, and an update's restart into the new program.
// The window is observed on the X server.
#include "app/app_fixture.h"

#include <sys/prctl.h>

#include "desktop/testing/process.h"
#include "app/login_item.h"
#include "desktop/launch/desktop_entry.h"
#include "desktop/launch/hand_over.h"
#include "desktop/links/link_handler.h"
// Last: Xlib's macros (Status, None) would meet the names above.
#include "app/program_fixture.h"

namespace drive::app::testing {
namespace {

class ProgramTest : public AppTest {
 public:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(xserver_.start()) << "Xvfb did not start";
  }
  void TearDown() override {
    if (program_ > 0) {
      ::kill(program_, SIGKILL);
      ::waitpid(program_, nullptr, 0);
    }
    xserver_.stop();
  }

  void start(const std::vector<std::string>& extra = {}, const std::string& program = ULO_DRIVE_PROGRAM) {
    std::vector<std::string> args{program};
    for (const auto& a : extra) args.push_back(a);
    program_ = spawn(args, (dir / "program.err").string());
    ASSERT_GT(program_, 0);
  }
  std::string errors() const { return desktop::testing::read_text(dir / "program.err"); }
  int end() {
    int status = wait_exit(program_);
    program_ = -1;
    return status;
  }
  // The main window is mapped: any window of that name may be, since the
  // tray's stand-in icon can carry the same name.
  static bool viewable() {
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr) return false;
    const bool shown = find_window(x, DefaultRootWindow(x), "Ulo Drive", true) != 0;
    XCloseDisplay(x);
    return shown;
  }
  // Asks the window to close, as a window manager would (WM_DELETE_WINDOW).
  static bool request_close() {
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr) return false;
    Window found = find_window(x, DefaultRootWindow(x), "Ulo Drive", true);
    if (found != 0) ask_to_close(x, found);
    XCloseDisplay(x);
    return found != 0;
  }
  std::filesystem::path autostart() const { return dir / "config" / "autostart" / "com.brackenvolts.drive.desktop"; }

  pid_t program_ = -1;
  XServer xserver_;
};

TEST_F(ProgramTest, HiddenStartShowsNoWindowUntilASecondLaunch) {
  start({"--hidden"});
  // Setup has registered launch at login before it would show the window.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(autostart()); }));
  EXPECT_FALSE(viewable());
  auto second = desktop::testing::run({ULO_DRIVE_PROGRAM, "--hidden"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(eventually(viewable));
  // The entry starts the front, which forwards a later launch.
  const std::string entry = desktop::testing::read_text(autostart());
  EXPECT_NE(entry.find("\nExec=" + launch::exec_program(ULO_DRIVE_PROGRAM) + " --hidden\n"), std::string::npos) << entry;
}

TEST_F(ProgramTest, ClosingTheWindowHidesItAndTheProgramGoesOn) {
  start();
  ASSERT_TRUE(eventually(viewable)) << errors();
  ASSERT_TRUE(request_close());
  EXPECT_TRUE(eventually([] { return !viewable(); }));
  EXPECT_EQ(::waitpid(program_, nullptr, WNOHANG), 0);  // still running
  auto second = desktop::testing::run({ULO_DRIVE_PROGRAM});
  EXPECT_EQ(second.status, 0);
  EXPECT_TRUE(eventually(viewable));
}

TEST_F(ProgramTest, SignalsQuitOnceAndExitZero) {
  store_session();
  start();
  ASSERT_TRUE(eventually(viewable)) << errors();
  ASSERT_EQ(::kill(program_, SIGTERM), 0);
  ::kill(program_, SIGINT);  // a second request while quitting changes nothing
  EXPECT_EQ(end(), 0);
}

TEST_F(ProgramTest, SigtermEndsTheProgramWhileADownloadIsHeld) {
  store_session();
  write_set_up(data(), service->address(), seeded);
  ASSERT_TRUE(service->remote_write_file(seeded.personal, seeded.other_device, root_of(seeded.personal), "held.txt",
                                         "the service holds this download")
                  .ok());
  service->hold(fake::Endpoint::GetBlock);
  start({"--hidden"});
  ASSERT_TRUE(eventually([&] { return service->held(fake::Endpoint::GetBlock) > 0; })) << errors();
  ASSERT_EQ(::kill(program_, SIGTERM), 0);
  EXPECT_EQ(end(), 0) << errors();
}

// What the program keeps of the user's drives (their file names above all)
// is the user's alone under the common umask 022: folders 0700, files 0600.
// A data folder an older version left 0755 is tightened; the folder above
// it, the sync root and the drive folders stay as the umask makes them.
TEST_F(ProgramTest, ItsOwnFoldersAndFilesAreTheUsersAlone) {
  using desktop::testing::mode_of;
  namespace fs = std::filesystem;
  const mode_t old = ::umask(022);  // the program's own, from its start
  store_session();
  write_set_up(data(), service->address(), seeded);
  std::filesystem::create_directories(dir / "cache");
  ASSERT_EQ(mode_of(data()), 0755);
  start();
  ::umask(old);
  const fs::path stores = data() / "stores";
  const auto ends_with = [](const fs::path& p, std::string_view tail) {
    const std::string name = p.filename().string();
    return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
  };
  // Both drives' databases are open, in WAL mode: each has its -shm.
  ASSERT_TRUE(eventually([&] {
    std::error_code ec;
    int open = 0;
    for (const auto& entry : fs::directory_iterator(stores, ec)) open += ends_with(entry.path(), "-shm") ? 1 : 0;
    return open == 2;
  })) << errors();
  ASSERT_TRUE(eventually([&] { return fs::exists(data() / "preferences.json"); })) << errors();

  EXPECT_EQ(mode_of(data()), 0700);
  EXPECT_EQ(mode_of(dir / "data"), 0755);
  EXPECT_EQ(mode_of(stores), 0700);
  for (const char* name : {"sync.json", "preferences.json"}) EXPECT_EQ(mode_of(data() / name), 0600) << name;
  int wal = 0;
  for (const auto& entry : fs::directory_iterator(stores)) {
    EXPECT_EQ(mode_of(entry.path()), 0600) << entry.path();
    wal += ends_with(entry.path(), "-wal") ? 1 : 0;
  }
  EXPECT_EQ(wal, 2);
  EXPECT_EQ(mode_of(dir / "cache" / "com.brackenvolts.drive"), 0700);
  EXPECT_EQ(mode_of(dir / "cache"), 0755);
  EXPECT_EQ(mode_of(dir / "home" / "Ulo Drive"), 0755);
  EXPECT_EQ(mode_of(dir / "home" / "Ulo Drive" / "Example Org"), 0755);
  ASSERT_EQ(::kill(program_, SIGTERM), 0);
  EXPECT_EQ(end(), 0) << errors();
}

TEST_F(ProgramTest, AnAutostartFolderThatCannotBeWrittenGivesOneLine) {
  std::filesystem::create_directories(dir / "config");
  desktop::testing::write_text(dir / "config" / "autostart", "a file where the folder would be");
  start({"--hidden"});
  ASSERT_TRUE(eventually([&] { return errors().find("launch at login: ") != std::string::npos; }));
  ASSERT_EQ(::kill(program_, SIGTERM), 0);
  EXPECT_EQ(end(), 0);
  const std::string err = errors();
  std::size_t lines = 0;
  for (std::size_t at = err.find("launch at login: "); at != std::string::npos;
       at = err.find("launch at login: ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << err;
}

// A link opened through the desktop (gio finds the handler entry the
// program registered) reaches the running instance: a link outside the
// accepted form is reported there once.
TEST_F(ProgramTest, ALinkOpenedByTheDesktopReachesTheRunningProgram) {
  start({"--hidden"});
  const auto mimeapps = dir / "config" / "mimeapps.list";
  ASSERT_TRUE(eventually([&] {
    return desktop::testing::read_text(mimeapps).find("x-scheme-handler/ulo-drive=") != std::string::npos;
  })) << errors();
  const auto entry = dir / "data" / "applications" / "ulo-drive-handler.desktop";
  EXPECT_NE(desktop::testing::read_text(entry).find("\nExec=" + links::exec_line(ULO_DRIVE_PROGRAM) + "\n"),
            std::string::npos)
      << desktop::testing::read_text(entry);
  // A key of its own makes the program's report name this link.
  auto opened = desktop::testing::run({"gio", "open", "ulo-drive://billing?from-the-desktop=1"});
  ASSERT_EQ(opened.status, 0) << opened.err;
  const std::string line = "deep link ignored: Parameter(\"from-the-desktop\")";
  ASSERT_TRUE(eventually([&] { return errors().find(line) != std::string::npos; })) << errors();
  ASSERT_EQ(::kill(program_, SIGTERM), 0);
  EXPECT_EQ(end(), 0);
  const std::string err = errors();
  EXPECT_EQ(err.find(line), err.rfind(line)) << err;
}

// The name's owner on the session bus, as a process id; 0 when none.
pid_t bus_name_owner() {
  auto called = desktop::testing::run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                       "/org/freedesktop/DBus", "--method",
                                       "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                       launch::guard_bus_name(kAppId)});
  const auto number = called.out.find("uint32 ");  // "(uint32 1234,)"
  if (called.status != 0 || number == std::string::npos) return 0;
  return static_cast<pid_t>(std::stol(called.out.substr(number + 7)));
}

TEST_F(ProgramTest, ARequiredUpdateRestartsIntoTheNewProgram) {
  // The restarted program is this one's grandchild: it becomes our child.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const auto appimage = dir / "apps" / "Ulo_Drive.AppImage";
  std::filesystem::create_directories(appimage.parent_path());
  desktop::testing::write_text(appimage, "#!/bin/sh\nexit 3\n");
  std::filesystem::permissions(appimage, std::filesystem::perms(0750));
  ::setenv("APPIMAGE", appimage.c_str(), 1);

  // The new version writes its process id, then becomes the program.
  const auto marker = dir / "restarted.pid";
  const auto work = dir / "package";
  std::filesystem::create_directories(work);
  desktop::testing::write_text(work / "Ulo_Drive.AppImage", "#!/bin/sh\necho $$ > '" + marker.string() +
                                                                "'\nexec '" ULO_DRIVE_TEST_KEY_PROGRAM "' \"$@\"\n");
  ASSERT_EQ(desktop::testing::run({"tar", "-czf", (work / "pkg.tar.gz").string(), "-C", work.string(),
                                   "Ulo_Drive.AppImage"})
                .status,
            0);
  auto signed_by = desktop::testing::run({"minisign", "-S", "-s", TEST_UPDATE_SECRET_KEY, "-m",
                                          (work / "pkg.tar.gz").string(), "-x", (work / "pkg.minisig").string(), "-t",
                                          "file:ulo-drive.tar.gz\tversion:9.0.0"});
  ASSERT_EQ(signed_by.status, 0) << signed_by.err;
  service->put_package("next.tar.gz", desktop::testing::read_text(work / "pkg.tar.gz"));
  auto signature = desktop::testing::run({"base64", "-w0", (work / "pkg.minisig").string()});
  fake::Served offer;
  offer.body = json::Json{{"version", "9.0.0"},
                          {"notes", "required"},
                          {"required", true},
                          {"url", service->address() + "/v1/desktop/packages/next.tar.gz"},
                          {"signature", signature.out}}
                   .dump();
  service->set_update_answer(offer);
  // The session's first renewal is refused as too old a version: a check at once.
  store_session();
  service->inject(fake::Endpoint::Refresh, fake::Fault::reply({426, "upgrade_required", "", std::nullopt}));

  start({"--hidden"}, ULO_DRIVE_TEST_KEY_PROGRAM);
  const pid_t old = program_;
  EXPECT_EQ(end(), 0) << errors();
  service->set_update_answer(std::nullopt);
  EXPECT_EQ(service->counters().requests_to(fake::Endpoint::Package), 1u);
  EXPECT_EQ(desktop::testing::read_text(appimage).substr(0, 9), "#!/bin/sh");
  EXPECT_NE(desktop::testing::read_text(appimage).find("exec '"), std::string::npos);
  EXPECT_EQ(std::filesystem::status(appimage).permissions() & std::filesystem::perms::all, std::filesystem::perms(0750));

  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(marker) && !desktop::testing::read_text(marker).empty(); }));
  const pid_t restarted = static_cast<pid_t>(std::stol(desktop::testing::read_text(marker)));
  program_ = restarted;  // reaped by TearDown if the test stops early
  EXPECT_NE(restarted, old);
  EXPECT_TRUE(eventually([&] { return bus_name_owner() == restarted; })) << errors();
  // It takes a later launch's hand-over (once its window exists) and quits.
  EXPECT_TRUE(eventually([] {
    if (viewable()) return true;
    (void)desktop::testing::run({ULO_DRIVE_TEST_KEY_PROGRAM, "--hidden"});
    return viewable();
  }));
  ASSERT_EQ(::kill(restarted, SIGTERM), 0);
  EXPECT_EQ(end(), 0) << errors();
}

TEST_F(ProgramTest, ASetupThatCannotMakeItsDataFolderExits101) {
  desktop::testing::write_text(dir / "not-a-folder", "x");
  auto run = desktop::testing::run({ULO_DRIVE_PROGRAM}, "", {"XDG_DATA_HOME=" + (dir / "not-a-folder").string()});
  EXPECT_EQ(run.status, 101);
  EXPECT_NE(run.err.find("Failed to setup app: error encountered during setup hook: "), std::string::npos) << run.err;
}

}  // namespace
}  // namespace drive::app::testing
