/*
 * Catches exceptions at the top of a thread or main-loop task and turns each into one text, given
 * to the installed hook and then written to stderr. `run_guarded` then returns to its caller,
 * while `run_on_main_guarded` ends the process with status 101.
 */
#include "desktop/shell/panic.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace drive::shell {
namespace {

std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}
PanicHook& hook() {
  static PanicHook h;
  return h;
}

void dispatch(const std::string& report) {
  PanicHook h;
  {
    // The hook is copied under the lock and called after it is released: a hook that calls
    // `set_panic_hook` would otherwise deadlock on this mutex.
    std::lock_guard lock(hook_mutex());
    h = hook();
  }
  if (h) h(report);
  // The previous hook: the standard report.
  std::fprintf(stderr, "fatal error: %s\n", report.c_str());
  std::fflush(stderr);
}

}  // namespace

std::string Panic::report() const {
  return (message_.empty() ? std::string("panic") : message_) + " at " + where_.file_name() + ":" +
         std::to_string(where_.line_number());
}

void panic(std::string message, SourcePlace where) { throw Panic(std::move(message), where); }

void set_panic_hook(PanicHook h) {
  std::lock_guard lock(hook_mutex());
  hook() = std::move(h);
}

std::string report_failure(const std::exception& failure) {
  const auto* p = dynamic_cast<const Panic*>(&failure);
  std::string text = p != nullptr ? p->report() : std::string(failure.what());
  dispatch(text);
  return text;
}

void run_guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    report_failure(e);
  } catch (...) {
    dispatch("panic");
  }
}

void run_on_main_guarded(const std::function<void()>& body) {
  try {
    body();
    return;
  } catch (const std::exception& e) {
    report_failure(e);
  } catch (...) {
    dispatch("panic");
  }
  // `_exit` skips stdio's own flushing, so buffered output is written first.
  std::fflush(nullptr);
  _exit(101);
}

}  // namespace drive::shell
