// The command channel: the page POSTs ipc://localhost/{name} with the
// argument object as body. Every call first passes the application
// context's capability check, with the request's Origin header as the
// calling page (none at all counts as "null"): a refused call runs nothing
// and answers the check's rejection. The shell commands that have handlers
// are answered here ("plugin:event|listen", "plugin:event|unlisten",
// "plugin:app|version", and "plugin:opener|open_url" through the opener
// with the call's scope); own commands go to the command handler, and a
// name it does not know is "Command {} not found".
//
// Pure logic over a parsed request, so it runs without a web view; call it
// on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "desktop/context/app_context.h"
#include "desktop/commands/command.h"
#include "drive/core/json.h"

namespace drive::shell {

using desktop::Reply;

// Answers a call exactly once, from any thread. A reply whose value is a
// JSON binary is sent as raw bytes.
using Respond = std::function<void(Reply)>;

// Runs an own command: false when the name is unknown (nothing answered).
using CommandHandler = std::function<bool(const std::string& name, const json::Json& args, Respond respond)>;

struct Call {
  std::string name;                   // decoded from the path
  std::optional<std::string> origin;  // the Origin header
  std::string body;
};

class Channel {
 public:
  // `context` outlives the channel.
  explicit Channel(const context::AppContext& context) : context_(context) {}

  void set_handler(CommandHandler handler) { handler_ = std::move(handler); }
  void serve(const Call& call, const Respond& respond);

 private:
  const context::AppContext& context_;
  CommandHandler handler_;
  std::atomic<std::uint32_t> next_listener_{1};
};

// The HTTP form of a reply: status, content type and body.
struct WireReply {
  int status = 200;
  std::string mime;
  std::string body;
};
WireReply to_wire(const Reply& reply);

}  // namespace drive::shell
