/*
 * Brings the program up: it claims the single instance, opens the display, builds the context,
 * shell and command table, and runs the shell with its handlers. A launch that finds another
 * instance passes its arguments on and exits before GTK is initialised. Messages from later
 * launches go through one early queue, which is opened once setup has returned. The shell and the
 * table are static, so the handlers use them without capturing them.
 */
#include "desktop/app/program.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstring>
#include <memory>

#include "app/command_table.h"
#include "app/core_state.h"
#include "app/lifecycle.h"
#include "app/open_core.h"
#include "app/setup.h"
#include "drive/core/thread_name.h"
#include "desktop/drops/drops.h"
#include "desktop/links/deep_links.h"
#include "desktop/links/link_handler.h"
#include "embedded_assets.h"
#include "desktop/launch/early_hand_overs.h"
#include "desktop/launch/fail_launch.h"
#include "desktop/launch/hand_over.h"
#include "desktop/shell/shell.h"
#include "desktop/shell/single_instance.h"

namespace drive::app {
namespace {

// The context is built on a thread of its own with an 8 MiB stack.
context::AppContext make_context() {
  context::AppContext built;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        name_this_thread("start-context");
        *static_cast<context::AppContext*>(data) = context::build_context(context::embedded_assets());
        return nullptr;
      },
      &built);
  pthread_attr_destroy(&attr);
  // pthread_create returns its error code instead of setting errno, so the message is made from
  // rc.
  if (rc != 0) launch::fail_launch(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  // The thread writes into built on this function's stack, so it has to finish before the function
  // returns.
  pthread_join(thread, nullptr);
  return built;
}

}  // namespace

void run(int argc, char** argv, std::string update_key) {
  // Copied before gtk_init_check, which removes the options it recognises from argv; the instance
  // guard and the link handler thus see the full command line.
  std::vector<std::string> arguments(argv, argv + argc);
  bool automation = false;
#ifdef DRIVE_WEBDRIVER
  for (const auto& a : arguments) automation = automation || a == "--automation";
#endif
  // A hand-over that arrives before setup has run waits for it.
  auto early = std::make_shared<launch::EarlyHandOvers>();
  // The callback shares ownership of the queue, so it can deliver at any time from here on, even
  // before the shell exists.
  std::shared_ptr<shell::SingleInstance> guard =
      shell::SingleInstance::acquire(kAppId, arguments, launch::current_working_dir(),
                                     [early](std::vector<std::string> args, std::string dir) {
                                       early->deliver({std::move(args), std::move(dir)});
                                     });
  if (guard->outcome() == shell::SingleInstance::Outcome::Forwarded) shell::Shell::exit_now(0);
  if (guard->outcome() == shell::SingleInstance::Outcome::Failed)
    launch::fail_launch(launch::forward_failure(guard->failure()));

  if (!gtk_init_check(&argc, &argv)) launch::fail_launch("failed to build Ulo Drive: cannot open the display");
  // The three statics are built in the order of their needs: the shell takes the context, and the
  // table takes the shell's pool.
  static const context::AppContext context = make_context();
  static shell::Shell app(context, automation);
  static CommandTable table(app.pool());
  // The link handler applies its argument rule to this launch itself.
  auto handler = std::make_shared<links::LinkHandler>(context.deep_link_schemes);
  handler->take_arguments(arguments);
  app.state().manage(handler);
  app.state().manage(std::make_shared<links::DeepLinks>());
  app.state().manage(std::make_shared<drops::Drops>());
  auto life = std::make_shared<Lifecycle>();
  app.state().manage(life);
  app.set_command_handler([](const std::string& name, const json::Json& args, shell::Respond respond) {
    return table.dispatch(name, args, respond);
  });
  // The close and exit handlers share the Lifecycle that the shell's state manages, so a change
  // made through one is seen by the others.
  app.set_close_handler([life] { return close_requested(*life); });
  app.set_exit_handler([life](int) { return exit_requested(app, *life); });
  app.run([arguments, guard, update_key, early] {
    // Setup gets a way to release the instance claim; the captured guard keeps that claim's object
    // alive for as long as the closure exists.
    setup(app, table, arguments, [guard] { guard->release(); }, update_key);
    // Opening the queue before setup would let a second launch's links and paths reach hand_over
    // while the services are still being set up.
    early->open([](const launch::HandOverMessage& m) { hand_over(app, m.arguments, m.working_dir); });
  });
}

}  // namespace drive::app
