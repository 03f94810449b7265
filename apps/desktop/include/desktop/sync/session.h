// The two interfaces the desktop shell gives the sync manager: the session
// (implemented by the shell's session manager) and the application handle.
// Every member may be called from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "drive/core/json.h"
#include "drive/core/result.h"
#include "drive/core/transport.h"

namespace drive::sync {

// The signed-in session's user id and device id texts.
struct SessionAccount {
  std::string user_id;
  std::string device_id;
};

class Session {
 public:
  virtual ~Session() = default;
  // None without a session.
  virtual std::optional<SessionAccount> account() = 0;
  // Reads a session that a locked keyring held back; whether one is present.
  virtual bool retry_locked() = 0;
  // Ends the session for `reason` and calls the shell's sign-out callback.
  virtual void signed_out(const std::string& reason) = 0;
  // Drops the session and its wipe marker; the marker deletion's result.
  virtual Status finish_wipe() = 0;
  // The API base URL, trailing "/" removed.
  virtual std::string api_base() const = 0;
  // Bearer tokens for every API call.
  virtual std::shared_ptr<Credentials> credentials() = 0;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Sends a named event with its JSON payload to the page.
  virtual Status emit(const std::string& event, const json::Json& payload) = 0;
  // Whether the window labelled "main" exists.
  virtual bool has_main_window() const = 0;
  // The shell's fatal error: reports `message` and ends the program; does
  // not return.
  [[noreturn]] virtual void fatal(const std::string& message) = 0;
};

}  // namespace drive::sync
