// The hand-overs of later launches that arrive while this instance is still
// starting: the single-instance guard answers them as soon as it owns its
// name, before the window and the link and file handlers exist. They are
// kept in arrival order and replayed once the program opens the gate;
// after that each goes straight to the target.
//
// Any thread. The target runs under the gate's lock, so hand-overs reach it
// one at a time and in order; it must not wait for another hand-over.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "desktop/launch/hand_over.h"

namespace drive::launch {

class EarlyHandOvers {
 public:
  using Target = std::function<void(const HandOverMessage&)>;

  // To the target once the gate is open; kept until then.
  void deliver(HandOverMessage message);
  // Replays the kept hand-overs to `target`, then lets later ones through.
  // Once.
  void open(Target target);

 private:
  std::mutex mutex_;
  std::vector<HandOverMessage> kept_;
  Target target_;
};

}  // namespace drive::launch
