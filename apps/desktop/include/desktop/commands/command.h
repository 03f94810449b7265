// A page command as the shell's command table holds it, and the one reader of
// its arguments.
//
// A body takes its area's context and the reader of the command's JSON
// arguments (an object; null counts as no arguments) and gives the reply the
// page gets: the JSON value the call resolves with, or the text it is
// rejected with. `Runs` says where the table runs the body: on the main
// thread inside the dispatch, or on a worker of the blocking pool. Bodies are called from that thread only;
// they must not throw (the pool catches what escapes, as a task failure).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drive/core/json.h"

namespace drive::desktop {

struct Reply {
  json::Json value;                      // when resolved
  std::optional<std::string> rejection;  // when rejected

  static Reply resolve(json::Json value) { return Reply{std::move(value), std::nullopt}; }
  static Reply reject(std::string text) { return Reply{nullptr, std::move(text)}; }
  bool resolved() const { return !rejection.has_value(); }
};

enum class Runs { Main, Pool };

// The reader of one call's arguments, named after the row it serves. Reads
// in order; the first argument error stops the reading and becomes the
// call's rejection. A required key that is missing or null is an error; an
// optional one reads as none.
class Args {
 public:
  Args(std::string_view command, const json::Json& args) : command_(command), args_(args) {}
  // The reader keeps a reference: the arguments must outlive it.
  Args(std::string_view command, json::Json&& args) = delete;

  template <class T>
  std::optional<T> need(const char* key) { return read<T>(key, true); }
  template <class T>
  std::optional<T> maybe(const char* key) { return read<T>(key, false); }
  bool failed() const { return rejection_.has_value(); }
  Reply rejection() const { return Reply::reject(*rejection_); }

 private:
  template <class T>
  std::optional<T> read(const char* key, bool required) {
    if (failed()) return std::nullopt;
    const std::string named = "command " + std::string(command_);
    if (!args_.is_null() && !args_.is_object()) return refuse<T>(named + ": the arguments are not an object");
    const json::Json* v = nullptr;
    if (args_.is_object()) {
      auto it = args_.find(key);
      if (it != args_.end()) v = &*it;
    }
    if (v == nullptr || v->is_null()) {
      if (!required) return std::nullopt;
      return refuse<T>(named + " is missing the required argument \"" + key + "\"");
    }
    auto got = json::guard([&] { return json::get<T>(*v); });
    if (!got) return refuse<T>(named + ": invalid argument \"" + key + "\": " + got.error().text());
    return std::move(got).value();
  }
  template <class T>
  std::optional<T> refuse(std::string text) {
    rejection_ = std::move(text);
    return std::nullopt;
  }

  std::string_view command_;
  const json::Json& args_;
  std::optional<std::string> rejection_;
};

// A command: its name, its thread, and its body over the `Context` that the
// body's area needs. The name and thread stand here only.
template <class Context>
struct CommandRow {
  std::string name;
  Runs runs;
  std::function<Reply(const Context& context, Args& args)> body;
};

template <class Context>
using CommandRows = std::vector<CommandRow<Context>>;

// Runs a row's body with a reader named after the row.
template <class Context>
Reply run(const CommandRow<Context>& row, const Context& context, const json::Json& args) {
  Args read(row.name, args);
  return row.body(context, read);
}

// Runs the row called `name`; none when no row has that name.
template <class Context>
std::optional<Reply> run(const CommandRows<Context>& rows, std::string_view name, const Context& context,
                         const json::Json& args) {
  for (const auto& row : rows)
    if (row.name == name) return run(row, context, args);
  return std::nullopt;
}

// Appends a part's rows as rows of the whole: `project` picks the part's
// context out of the whole's.
template <class Whole, class Part, class Project>
void lift(CommandRows<Whole>& into, const CommandRows<Part>& rows, Project project) {
  for (const auto& row : rows)
    into.push_back({row.name, row.runs,
                    [body = row.body, project](const Whole& whole, Args& args) { return body(project(whole), args); }});
}

}  // namespace drive::desktop
