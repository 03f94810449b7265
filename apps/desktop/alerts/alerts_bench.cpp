// notification_show (a service notice through the hub and the GDBus
// sender) against `gdbus call` of Notify on the same notification_daemon
// mock of python-dbusmock, on a private bus.
#include <benchmark/benchmark.h>

#include "desktop/alerts/alerts.h"
#include "desktop/testing/private_bus.h"
#include "desktop/testing/process.h"
#include "desktop/testing/scratch.h"

namespace drive::alerts {
namespace {

using desktop::testing::run;

class Quiet final : public sync::AppHandle {
 public:
  Status emit(const std::string&, const json::Json&) override { return ok(); }
  bool has_main_window() const override { return true; }
  [[noreturn]] void fatal(const std::string& message) override { throw std::runtime_error(message); }
};

// Both benchmarks call this first. The directory and the mock are function-local statics, so the
// first call starts the server and later ones find it running and merely wait for its name.
void serve() {
  static desktop::testing::ScratchDir dir;
  static desktop::testing::Child mock(
      {"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-p", R"({"capabilities":"body"})"},
      "", (dir / "mock.log").string());
  (void)run({"gdbus", "wait", "--session", "--timeout", "120", "org.freedesktop.Notifications"});
}

void BM_GdbusCall(benchmark::State& state) {
  serve();
  for (auto _ : state) {
    // Each iteration starts a new gdbus process, so the figure includes process start and
    // connection setup, not the Notify round trip alone.
    auto called = run({"gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
                       "/org/freedesktop/Notifications", "--method", "org.freedesktop.Notifications.Notify", "bench",
                       "0", "''", "title", "body", "@as []", "@a{sv} {}", "--", "-1"});
    if (called.status != 0) state.SkipWithError("gdbus call failed");
  }
}

void BM_NotificationShow(benchmark::State& state) {
  serve();
  // The hub and its notifier live outside the loop, so the capabilities, once answered, are not
  // asked for again in later iterations.
  Alerts alerts(std::make_shared<Quiet>(), std::make_shared<DesktopNotifier>());
  alerts.attach([] { return folders::Switches{}; });
  std::uint64_t n = 0;
  for (auto _ : state) {
    // The id changes on each pass because ServerNotices refuses one it still remembers; a fixed id
    // would be shown once and then fail.
    if (!alerts.show_notice("notice-" + std::to_string(n++), "title", "body")) state.SkipWithError("not shown");
  }
}

BENCHMARK(BM_GdbusCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotificationShow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drive::alerts

int main(int argc, char** argv) {
  // This comes before the benchmarks run, since both of them and the mock use whatever session bus
  // is current at that time.
  drive::desktop::testing::ensure_private_bus(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
