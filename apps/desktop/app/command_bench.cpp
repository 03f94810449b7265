// Command round trips as the page sees them, in this process's own shell
// (a private session bus through the desktop test launcher, a private Xvfb,
// the contract service with the standard account and 48 more team drives,
// so that sync runs 50):
//   a no-op command (this program's own) against fetching a small asset
//     from the asset scheme. Target: p50 and p99 at most 1.5 times.
//   `sync_status` with 50 drives against the no-op. Target: at most 3 times.
// The page (bench-page/, embedded like the program's own page and served
// under the same policy and capability check) times batches of ten calls in
// a row (its clock is too coarse for one) and reports the per-call figures
// of each batch.
// First: its OrganizationId tag must not meet the engine's one declared before.
#include "fake_service/service.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/command_table.h"
#include "app/core_state.h"
#include "app/lifecycle.h"
#include "app/open_core.h"
#include "app/setup.h"
#include "desktop/drops/drops.h"
#include "desktop/links/deep_links.h"
#include "desktop/links/link_handler.h"
#include "app/signed_in.h"
#include "command_bench_assets.h"
#include "desktop/context/app_context.h"
#include "desktop/shell/shell.h"
// Last: Xlib's macros (Status, None) would meet the names above.
#include "app/program_fixture.h"

namespace {

using namespace drive;
namespace fs = std::filesystem;

constexpr int kDrives = 50;

// Ends with the process (which leaves through _exit).
app::testing::XServer xserver;

[[noreturn]] void leave(int code) {
  xserver.stop();
  shell::Shell::exit_now(code);
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

std::vector<double> numbers(const json::Json& list) {
  std::vector<double> out;
  for (const auto& n : list) out.push_back(n.get<double>());
  return out;
}

void report(const char* what, const std::vector<double>& ours, const std::vector<double>& baseline, double target) {
  for (double p : {0.5, 0.99}) {
    const double a = percentile(ours, p);
    const double b = percentile(baseline, p);
    std::printf("%-28s p%-2.0f %8.3f ms   baseline %8.3f ms   ratio %.2f (target <= %.1f) %s\n", what, p * 100, a, b,
                a / b, target, a / b <= target ? "ok" : "OVER");
  }
  std::fflush(stdout);
}

void print_report(const json::Json& args) {
  if (args.contains("error")) {
    std::fprintf(stderr, "command_bench: the page failed: %s\n", args["error"].dump().c_str());
    leave(1);
  }
  report("no-op command vs asset", numbers(args["noop"]), numbers(args["asset"]), 1.5);
  report("sync_status (50) vs no-op", numbers(args["status"]), numbers(args["noop"]), 3.0);
  leave(0);
}

// Where a status call's time goes: its body alone (the snapshot and its
// JSON text) on the main thread, as the row runs it.
void body_figures(const sync::SyncManager& manager) {
  std::vector<double> took;
  std::size_t bytes = 0;
  for (int i = 0; i < 300; ++i) {
    const auto start = std::chrono::steady_clock::now();
    bytes = json::dump(json::Json(manager.status())).value().size();
    took.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("%-28s p50 %8.3f ms   p99 %8.3f ms   %zu bytes of JSON\n", "  sync_status body alone", percentile(took, 0.5),
              percentile(took, 0.99), bytes);
}

}  // namespace

int main(int argc, char** argv) {
  // A bus, HOME and XDG folders of its own.
  if (!app::testing::under_test_launcher(BUS_RUN)) return 1;
  if (!xserver.start()) {
    std::fprintf(stderr, "command_bench: Xvfb did not start\n");
    return 1;
  }
  fake::Options options;
  options.threads = 200;  // every drive holds a long poll
  auto started = fake::FakeService::start(options);
  if (!started) {
    std::fprintf(stderr, "command_bench: %s\n", started.error().to_string().c_str());
    return 1;
  }
  static auto service = std::move(*started);
  const auto seeded = service->seed();
  for (int i = 2; i < kDrives; ++i) {
    const auto ns = service->add_drive(seeded.organization, "team", "Team " + std::to_string(i));
    service->grant(ns, seeded.account, "owner");
  }
  ::setenv("DRIVE_API_URL", service->address().c_str(), 1);
  const auto data = app::data_dir();
  app::testing::write_session(*data, service->address(), seeded);
  app::testing::write_set_up(*data, service->address(), seeded);

  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "command_bench: cannot open the display\n");
    return 1;
  }
  static const context::AppContext context = context::build_context(context::command_bench_assets());
  static shell::Shell window_shell(context, false);
  static app::CommandTable table(window_shell.pool());
  // The same managed state as the program's own start.
  window_shell.state().manage(std::make_shared<links::LinkHandler>(context.deep_link_schemes));
  window_shell.state().manage(std::make_shared<links::DeepLinks>());
  window_shell.state().manage(std::make_shared<drops::Drops>());
  window_shell.state().manage(std::make_shared<app::Lifecycle>());
  window_shell.set_command_handler([](const std::string& name, const json::Json& args, shell::Respond respond) {
    if (name == "bench_noop") {
      respond(desktop::Reply::resolve(nullptr));
      return true;
    }
    if (name == "bench_report") {
      if (auto core = window_shell.state().get<app::CoreState>()) body_figures(*core->sync);
      print_report(args);
      return true;
    }
    return table.dispatch(name, args, respond);
  });
  window_shell.run([] { app::setup(window_shell, table, {"command_bench"}, {}, ""); });
}
