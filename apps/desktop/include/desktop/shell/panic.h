// Fatal errors of the program's own code: `panic` raises one, carrying the
// message and where it was raised. Named threads and pooled jobs catch it
// (and any std::exception), report it through the hook and end only
// themselves; on the main thread it ends the program with status 101.
//
// The hook (one, set once at start-up; any thread) gets the text
// "{message} at {file}:{line}", "panic" standing in for an empty message.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace drive::shell {

// Where a panic was raised. The builtins are what std::source_location is
// made of; clang 14's library has no <source_location>.
struct SourcePlace {
  const char* file = "";
  unsigned line = 0;
  static constexpr SourcePlace current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    return {file, line};
  }
  const char* file_name() const { return file; }
  unsigned line_number() const { return line; }
};

class Panic : public std::exception {
 public:
  Panic(std::string message, SourcePlace where) : message_(std::move(message)), where_(where) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  const SourcePlace& where() const { return where_; }
  // "{message} at {file}:{line}".
  std::string report() const;

 private:
  std::string message_;
  SourcePlace where_;
};

[[noreturn]] void panic(std::string message = {}, SourcePlace where = SourcePlace::current());

using PanicHook = std::function<void(const std::string& report)>;
// Replaces the hook; the previous one (printing to standard error) still
// runs after it.
void set_panic_hook(PanicHook hook);

// Reports a caught failure: a Panic with its place, anything else by its
// what() text. Returns the report.
std::string report_failure(const std::exception& failure);

// Runs `body`; a failure is reported and swallowed. For thread and job tops.
void run_guarded(const std::function<void()>& body);

// Runs `body` on the main thread; a failure is reported and the process
// ends with status 101.
void run_on_main_guarded(const std::function<void()>& body);

}  // namespace drive::shell
