// The page's view of a fatal error in a pooled command: the program's own
// shell and setup hook on a private Xvfb and session bus (the desktop test
// launcher), serving the probe page (page/), whose call of a command that
// panics on the pool must come back both as that call's rejection and as
// the event "native-error" carrying "panic at {file}:{line}". Exits 0 when
// the page received both as they should be, 1 otherwise.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "app/command_table.h"
#include "app/setup.h"
#include "desktop/context/app_context.h"
#include "panic_probe_assets.h"
#include "desktop/shell/panic.h"
#include "desktop/shell/shell.h"
// Last: Xlib's macros (Status, None) would meet the names above.
#include "app/program_fixture.h"

namespace {

using namespace drive;

app::testing::XServer xserver;

[[noreturn]] void leave(int code) {
  xserver.stop();
  shell::Shell::exit_now(code);
}

constexpr unsigned kPanicLine = __LINE__ + 1;
desktop::Reply panicking_body(const app::RowServices&, desktop::Args&) { shell::panic(); }

void judge(const json::Json& args) {
  const std::string want = std::string("panic at ") + __FILE__ + ":" + std::to_string(kPanicLine);
  const json::Json expected{{"event", want}, {"rejection", "task panicked: " + want}};
  if (args == expected) {
    std::printf("panic_probe: the page received \"%s\"\n", want.c_str());
    leave(0);
  }
  std::fprintf(stderr, "panic_probe: the page received %s, expected %s\n", args.dump().c_str(),
               expected.dump().c_str());
  leave(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (!app::testing::under_test_launcher(BUS_RUN)) return 1;
  if (!xserver.start()) {
    std::fprintf(stderr, "panic_probe: Xvfb did not start\n");
    return 1;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "panic_probe: cannot open the display\n");
    leave(1);
  }
  static const context::AppContext context = context::build_context(context::panic_probe_assets());
  static shell::Shell window_shell(context, false);
  static const app::PageRows rows{app::PageRows::value_type{"device_name", desktop::Runs::Pool, &panicking_body}};
  static app::CommandTable table(window_shell.pool(), rows);
  table.install({});
  window_shell.set_command_handler([](const std::string& name, const json::Json& args, shell::Respond respond) {
    if (name == "probe_report") {
      judge(args);
      return true;
    }
    return table.dispatch(name, args, respond);
  });
  window_shell.run([] {
    // The program's own hook, as setup installs it.
    app::forward_panics(window_shell);
    window_shell.show_main();
  });
}
