// A page command as the shell's command table holds it, and the one reader of
// its arguments.
//
// A body takes the command's JSON arguments (an object; null counts as no
// arguments) and gives the reply the page gets: the JSON value the call
// resolves with, or the text it is rejected with. `Runs` says where the
// table runs the body: on the main thread inside the dispatch, or on a
// worker of the blocking pool. Bodies are called from that thread only;
// they must not throw (the pool catches what escapes, as a task failure).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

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

struct CommandRow {
  std::string name;
  Runs runs;
  std::function<Reply(const json::Json& args)> body;
};

// One argument read from the arguments object: the value (none when absent
// or null and not required), or the argument error that rejects the call.
template <class T>
struct Arg {
  std::optional<T> value;
  std::optional<std::string> rejection;
};

// The shell's argument error: it names the command and the key. A required
// key that is missing or null is an error; an optional one reads as none.
template <class T>
Arg<T> argument(const json::Json& args, const char* command, const char* key, bool required) {
  const std::string named = std::string("command ") + command;
  if (!args.is_null() && !args.is_object()) return {std::nullopt, named + ": the arguments are not an object"};
  const json::Json* v = nullptr;
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) v = &*it;
  }
  if (v == nullptr || v->is_null()) {
    if (!required) return {};
    return {std::nullopt, named + " is missing the required argument \"" + key + "\""};
  }
  auto read = json::guard([&] { return json::get<T>(*v); });
  if (!read) return {std::nullopt, named + ": invalid argument \"" + key + "\": " + read.error().text()};
  return {std::move(read).value(), std::nullopt};
}

}  // namespace drive::desktop
