// Shell: the program's thin layer over GTK 3 and WebKit2GTK, and the handle
// the rest of the program holds: `post` to the main loop, `emit` events to
// the page, the window "main", managed state, the blocking pool and named
// threads, and the exit. Everything fixed about the window, the assets it
// serves and the commands it admits comes from the application context.
//
// Create after gtk_init, on the main thread; `run` starts the loop. Every
// member may be called from any thread unless it says otherwise; window
// requests and events travel through `post` (g_main_context_invoke_full on
// the default context, FIFO). Nothing here waits for the main loop.
//
// Exit: `request_exit` asks the exit handler on the main thread (false
// cancels); `exit_now` flushes the standard streams and ends the process
// with _exit, so static destructors never race threads still going.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "drive/core/json.h"
#include "drive/core/result.h"
#include "desktop/shell/blocking_pool.h"
#include "desktop/shell/channel.h"
#include "desktop/shell/managed_state.h"
#include "desktop/context/app_context.h"

struct _WebKitWebView;

namespace drive::shell {

class Shell {
 public:
  // `context` outlives the shell; `automation` lets WebDriver drive the
  // window's web view.
  Shell(const context::AppContext& context, bool automation);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  const context::AppContext& context() const { return context_; }
  const std::string& origin() const { return context_.asset_origin; }

  // Main thread, before `run`.
  void set_command_handler(CommandHandler handler);
  // Asked on a close request of the window: true lets it close, false hides.
  void set_close_handler(std::function<bool()> handler);
  // Asked on every exit request (signals, request_exit): true lets it pass.
  void set_exit_handler(std::function<bool(int code)> handler);
  // Called on the main thread each time the page has finished loading.
  void set_loaded_handler(std::function<void()> handler);

  // Creates the hidden window "main" and its web view (main thread), runs
  // `setup` on the main thread once the loop runs, then the loop. Does not
  // return: the process ends through exit_now.
  [[noreturn]] void run(std::function<void()> setup);

  void post(std::function<void()> task);
  // Serialises `payload` now and sends it to every page; a failure to
  // serialise is returned, delivery is not waited for.
  Status emit(const std::string& event, const json::Json& payload);

  bool has_window(const std::string& label) const;
  // Unminimize, show, focus the window "main" (nothing when there is none).
  void show_main();
  void hide_main();
  bool main_visible() const { return visible_.load(); }

  ManagedState& state() { return state_; }
  BlockingPool& pool() { return pool_; }
  // Starts a detached thread named `name` whose failures are reported and
  // end only it; Error::Io when it cannot start.
  Status spawn_named(const std::string& name, std::function<void()> body);

  void request_exit(int code);
  [[noreturn]] static void exit_now(int code);

  struct Gtk;
  // The window's web view for a WebDriver session, shown (main thread).
  ::_WebKitWebView* automation_view();

 private:
  void deliver(const std::string& event, const std::string& payload_text);

  const context::AppContext& context_;
  bool automation_;
  Channel channel_;
  ManagedState state_;
  BlockingPool pool_;
  std::function<bool()> close_handler_;
  std::function<bool(int)> exit_handler_;
  std::function<void()> loaded_handler_;
  std::atomic<bool> window_created_{false};
  std::atomic<bool> visible_{false};
  std::unique_ptr<Gtk> gtk_;
};

}  // namespace drive::shell
