#include "shell/channel.h"

namespace drive::shell {
namespace {

Reply not_allowed(const std::string& name) { return Reply::reject("Command " + name + " not allowed by ACL"); }

}  // namespace

void Channel::serve(const Call& call, const Respond& respond) {
  if (!call.origin || *call.origin != origin_) return respond(not_allowed(call.name));
  json::Json args = json::Json::object();
  if (!call.body.empty()) {
    auto parsed = json::parse(call.body);
    if (!parsed) return respond(Reply::reject("command " + call.name + ": the arguments are not JSON"));
    args = std::move(parsed).value();
  }
  if (call.name.rfind("plugin:", 0) == 0) {
    if (call.name == "plugin:app|version") return respond(Reply::resolve(version_));
    if (call.name == "plugin:event|listen") return respond(Reply::resolve(next_listener_.fetch_add(1)));
    if (call.name == "plugin:event|unlisten") return respond(Reply::resolve(nullptr));
    return respond(not_allowed(call.name));
  }
  if (!handler_ || !handler_(call.name, args, respond)) respond(Reply::reject("Command " + call.name + " not found"));
}

WireReply to_wire(const Reply& reply) {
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
