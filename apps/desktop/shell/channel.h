// The command channel: the page POSTs ipc://localhost/{name} with the
// argument object as body. Calls are served only for pages of the asset
// origin: any other Origin header, none included, is refused with
// "Command {} not allowed by ACL" and runs nothing. The shell answers the
// "plugin:" commands it knows itself ("plugin:event|listen",
// "plugin:event|unlisten", "plugin:app|version"); every other "plugin:"
// name is refused the same way. Own commands go to the command handler; a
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
  Channel(std::string asset_origin, std::string version) : origin_(std::move(asset_origin)), version_(std::move(version)) {}

  void set_handler(CommandHandler handler) { handler_ = std::move(handler); }
  void serve(const Call& call, const Respond& respond);

 private:
  std::string origin_;
  std::string version_;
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
