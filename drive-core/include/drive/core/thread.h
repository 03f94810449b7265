// Named threads whose bodies never let an exception escape.
//
// Linux keeps at most 15 bytes of a thread's name. A name that is longer is
// cut by kernel_name: its fixed prefix ("sync-", "sync-poll-") stays whole
// and the id is cut from its front, so the random tail of a version-7 id
// (its front is a time stamp, alike for drives made together) tells the
// threads apart: "sync-" + the last 10 characters of the namespace id,
// "sync-poll-" + the last 5.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "drive/core/result.h"
#include "drive/core/thread_name.h"

namespace drive {

// `prefix` + `id` when that fits in 15 bytes; otherwise cut as above.
std::string kernel_name(std::string_view prefix, std::string_view id = {});

using ThreadBody = std::function<void()>;

// Starts a thread that names itself `name` (cut to 15 bytes) and runs
// `body`; whatever the body throws is caught and dropped at its top. A
// thread that cannot be started is Error::Io carrying the system's reason;
// the body is then destroyed without running.
Result<std::thread> start_thread(const std::string& name, ThreadBody body);

// How spawn starts its threads; replaceable to provoke a failed start.
using ThreadStarter = std::function<Result<std::thread>(const std::string& name, ThreadBody body)>;

// Wraps a move-only callable so it fits in a ThreadBody.
template <class F>
ThreadBody share_body(F f) {
  auto shared = std::make_shared<F>(std::move(f));
  return [shared] { (*shared)(); };
}

}  // namespace drive
