// The whole program under the test harness plus Xvfb: hidden start and a
// second launch, signals as quit, and a setup that cannot open its data
// folder. The window is observed on the X server (xwininfo).
#include "app/app_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include "app/x_server.h"
#include "desktop/testing/process.h"

namespace drive::app::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(120);

// Waits for the child's end; its exit status, -1 when it died by a signal
// or did not end in time (then it is killed).
int wait_exit(pid_t pid) {
  const auto until = Clock::now() + kPatience;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ProgramTest : public AppTest {
 public:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(x_.start()) << "Xvfb did not start";
  }
  void TearDown() override {
    if (program_ > 0) {
      ::kill(program_, SIGKILL);
      ::waitpid(program_, nullptr, 0);
    }
    x_.stop();
  }

  void start(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{ULO_DRIVE_PROGRAM};
    for (const auto& a : extra) args.push_back(a);
    program_ = spawn(args);
    ASSERT_GT(program_, 0);
  }
  int end() {
    int status = wait_exit(program_);
    program_ = -1;
    return status;
  }
  static bool viewable() {
    auto found = desktop::testing::run({"xwininfo", "-name", "Ulo Drive"});
    return found.status == 0 && found.out.find("IsViewable") != std::string::npos;
  }
  template <class F>
  static bool eventually(F done) {
    const auto until = Clock::now() + kPatience;
    while (!done()) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  // Asks the window to close, as a window manager would (WM_DELETE_WINDOW).
  static bool request_close() {
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr) return false;
    Window found = find(x, DefaultRootWindow(x));
    if (found != 0) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = found;
      event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(x, found, False, NoEventMask, &event);
      XFlush(x);
    }
    XCloseDisplay(x);
    return found != 0;
  }
  static Window find(Display* x, Window w) {
    char* name = nullptr;
    if (XFetchName(x, w, &name) != 0 && name != nullptr) {
      const bool match = std::string(name) == "Ulo Drive";
      XFree(name);
      if (match) return w;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window hit = 0;
    if (XQueryTree(x, w, &root, &parent, &children, &count) != 0) {
      for (unsigned int i = 0; i < count && hit == 0; ++i) hit = find(x, children[i]);
      if (children != nullptr) XFree(children);
    }
    return hit;
  }
  std::filesystem::path autostart() const { return dir / "config" / "autostart" / "com.brackenvolts.drive.desktop"; }

  pid_t program_ = -1;
  XServer x_;
};

TEST_F(ProgramTest, HiddenStartShowsNoWindowUntilASecondLaunch) {
  start({"--hidden"});
  // Setup has registered launch at login before it would show the window.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(autostart()); }));
  EXPECT_FALSE(viewable());
  auto second = desktop::testing::run({ULO_DRIVE_PROGRAM, "--hidden"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(eventually(viewable));
  EXPECT_NE(desktop::testing::read_text(autostart()).find(" --hidden\n"), std::string::npos);
}

TEST_F(ProgramTest, ClosingTheWindowHidesItAndTheProgramGoesOn) {
  start();
  ASSERT_TRUE(eventually(viewable));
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
  ASSERT_TRUE(eventually(viewable));
  ASSERT_EQ(::kill(program_, SIGTERM), 0);
  ::kill(program_, SIGINT);  // a second request while quitting changes nothing
  EXPECT_EQ(end(), 0);
}

TEST_F(ProgramTest, ASetupThatCannotMakeItsDataFolderExits101) {
  desktop::testing::write_text(dir / "not-a-folder", "x");
  auto run = desktop::testing::run({ULO_DRIVE_PROGRAM}, "", {"XDG_DATA_HOME=" + (dir / "not-a-folder").string()});
  EXPECT_EQ(run.status, 101);
  EXPECT_NE(run.err.find("Failed to setup app: error encountered during setup hook: "), std::string::npos) << run.err;
}

}  // namespace
}  // namespace drive::app::testing
