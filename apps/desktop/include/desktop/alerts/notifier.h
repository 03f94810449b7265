// The desktop-notification sender: org.freedesktop.Notifications.Notify on
// the session bus, with a title and a body and the server's defaults for
// the rest; each call waits at most 5 s. The server's capabilities are
// asked once per sender (on each notification until a server answers);
// when it lists "body-markup" the body is escaped, so a body is always
// shown as the text it is. The summary is plain text on every server.
//
// Any thread; calls are independent. A failure (no bus, no server, the
// server's error, the time-out) is returned as Error::Io with the bus's
// text.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "drive/core/result.h"

namespace drive::alerts {

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual Status show(const std::string& title, const std::string& body) = 0;
};

class DesktopNotifier final : public Notifier {
 public:
  Status show(const std::string& title, const std::string& body) override;

 private:
  std::mutex mutex_;
  std::optional<bool> markup_;  // the first answer of a server; none until one answers
};

}  // namespace drive::alerts
