// What the program shows to the user from outside the page: the window
// "main" brought to the front, and events sent to the page. The shell
// implements it; tests record it. Any thread.
#pragma once

#include <string>

#include "drive/core/json.h"
#include "drive/core/result.h"

namespace drive::desktop {

class Front {
 public:
  virtual ~Front() = default;
  virtual void show_main() = 0;
  // A failed delivery is the caller's to ignore.
  virtual Status emit(const std::string& event, const json::Json& payload) = 0;
};

}  // namespace drive::desktop
