// The desktop update routes' scripted state: the update answer (none: 204),
// the packages by name, the redirects by name, the last update request's
// target. Guarded by the state lock.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "fake_service/controls.h"

namespace drive::fake {

struct Updates {
  std::optional<Served> answer;
  std::map<std::string, std::string> packages;
  std::map<std::string, Served> redirects;
  std::string last_target;
};

}  // namespace drive::fake
