// A desktop::Front for tests: counts the times the window was shown and
// records each event sent as "{event} {payload JSON}". One thread.
#pragma once

#include <string>
#include <vector>

#include "desktop/front.h"

namespace drive::desktop::testing {

class RecordingFront final : public desktop::Front {
 public:
  void show_main() override { ++shown; }
  Status emit(const std::string& event, const json::Json& payload) override {
    events.push_back(event + " " + payload.dump());
    return ok();
  }
  int shown = 0;
  std::vector<std::string> events;
};

}  // namespace drive::desktop::testing
