// The single-instance guard on the session bus. The first instance owns
// the guard's name and serves the hand-over (launch/hand_over.h). A later
// launch that finds the name taken forwards its own arguments and working
// directory and then must end.
//
// Runs before GTK. The first instance answers hand-overs on a thread of its
// own ("single-instance"), which calls the hand-over callback there.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace drive::shell {

using HandOver = std::function<void(std::vector<std::string> arguments, std::string working_dir)>;

class SingleInstance {
 public:
  enum class Outcome {
    First,      // this process owns the name (or the bus is unreachable: stand aside)
    Forwarded,  // the running instance took the arguments; exit 0
    Failed,     // the forward failed; `failure` says why
  };

  // Owns the name or forwards `arguments` (lossy UTF-8) and `working_dir`.
  static std::unique_ptr<SingleInstance> acquire(const std::string& app_id, const std::vector<std::string>& arguments,
                                                 const std::string& working_dir, HandOver on_hand_over);
  ~SingleInstance();

  Outcome outcome() const { return outcome_; }
  const std::string& failure() const { return failure_; }
  // Gives up the name (first instance only), so that a restarted process
  // owns it instead of handing its launch to this one. Any thread; a
  // failure is dropped.
  void release();

  struct Impl;

 private:
  SingleInstance() = default;
  Outcome outcome_ = Outcome::First;
  std::string failure_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace drive::shell
