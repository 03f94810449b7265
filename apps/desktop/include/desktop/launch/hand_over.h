// The hand-over of a launch to the running instance, on the session bus:
// the guard's names, the message, and the call that forwards it. The guard
// of the full program (shell/single_instance) serves the message; the
// front program and a second full program send it.
//
// The running instance owns "{id}.SingleInstance" and serves, at "/" + that
// name with "." → "/" and "-" → "_", the interface "org.SingleInstance.DBus"
// with the method "ExecuteCallback" (as arguments, s working directory).
//
// Any thread. `forward` blocks for the answer, at most kForwardTimeoutMs.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "desktop/launch/app_id.h"

namespace drive::launch {

inline constexpr const char* kHandOverInterface = "org.SingleInstance.DBus";
inline constexpr const char* kHandOverMethod = "ExecuteCallback";
// How long a later launch waits for the running instance to answer.
inline constexpr int kForwardTimeoutMs = 25000;

std::string guard_bus_name(const std::string& app_id);
std::string guard_object_path(const std::string& app_id);
// The introspection data of the interface the running instance serves.
const char* hand_over_introspection();

struct HandOverMessage {
  std::vector<std::string> arguments;
  std::string working_dir;
};

// The method's parameters, a floating "(ass)"; bytes that are not valid
// UTF-8 are replaced.
GVariant* hand_over_parameters(const HandOverMessage& message);
// The message in parameters of the type "(ass)".
HandOverMessage read_hand_over(GVariant* parameters);

// This process's working directory; empty when it cannot be read.
std::string current_working_dir();

struct Forwarded {
  enum class Outcome {
    Taken,       // the running instance took the message
    NoInstance,  // nobody owns the name, or there is no session bus
    Failed,      // an owner did not take it; `failure` says why
  };
  Outcome outcome = Outcome::NoInstance;
  std::string failure;
};

// Calls the owner of the guard's name on `connection` with `message`; no
// owner is started on demand.
Forwarded forward(GDBusConnection* connection, const std::string& app_id, const HandOverMessage& message);
// The same on the session bus.
Forwarded forward(const std::string& app_id, const HandOverMessage& message);

// The start-up failure a failed forward ends in.
std::string forward_failure(const std::string& why);

}  // namespace drive::launch
