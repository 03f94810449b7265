/*
 * Decides what happens to one call from the page and gives replies their HTTP form. serve checks
 * the caller first, parses the arguments only once the call is admitted, then answers a shell
 * command itself or passes the call to the handler. Each way out of serve answers once or leaves
 * the answer to the handler.
 */
#include "desktop/shell/channel.h"

#include "desktop/context/opener.h"

namespace drive::shell {

void Channel::serve(const Call& call, const Respond& respond) {
  const std::string& window = context_.window.label;
  // A call without an Origin header is checked as "null", like one from an opaque origin.
  const context::Checked checked = context_.check({call.name, window, window, call.origin.value_or("null")});
  if (checked.route == context::Checked::Route::Refused) return respond(Reply::reject(checked.rejection));
  json::Json args = json::Json::object();
  // An empty body leaves the arguments as {}.
  if (!call.body.empty()) {
    auto parsed = json::parse(call.body);
    if (!parsed) return respond(Reply::reject("command " + call.name + ": the arguments are not JSON"));
    args = std::move(parsed).value();
  }
  if (checked.route == context::Checked::Route::Shell) {
    if (call.name == "plugin:app|version") return respond(Reply::resolve(context_.identity.version));
    if (call.name == "plugin:event|listen") return respond(Reply::resolve(next_listener_.fetch_add(1)));
    if (call.name == "plugin:event|unlisten") return respond(Reply::resolve(nullptr));
    if (call.name == "plugin:opener|open_url") {
      return respond(context::open_url(args, context_.capabilities.scope(checked.plugin, checked.grants)));
    }
    return respond(Reply::reject("Command " + checked.command + " not found"));
  }
  // True means the handler has taken over answering, perhaps later. It must return false only if
  // it has not answered, or the page's call would be answered twice.
  if (!handler_ || !handler_(call.name, args, respond)) respond(Reply::reject("Command " + call.name + " not found"));
}

WireReply to_wire(const Reply& reply) {
  // The text goes out as a JSON string because the page's script parses the body of a failed call
  // as JSON.
  if (!reply.resolved()) return {400, "application/json", json::Json(*reply.rejection).dump()};
  if (reply.value.is_binary()) {
    const auto& bytes = reply.value.get_binary();
    return {200, "application/octet-stream", std::string(bytes.begin(), bytes.end())};
  }
  auto text = json::dump(reply.value);
  if (!text) return {400, "application/json", json::Json(text.error().to_string()).dump()};
  return {200, "application/json", *text};
}

}  // namespace drive::shell
