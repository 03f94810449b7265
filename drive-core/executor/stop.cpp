/*
 * Builds the ready-made defer results, each with a message, a number and a flag that is set just
 * for changed(), and tests an Error for not-found.
 */
#include "drive/executor/stop.h"

namespace drive::executor {

StopDefer wait(std::string message) { return StopDefer{std::move(message), 1000, false}; }

StopDefer changed(std::string message) { return StopDefer{std::move(message), 1000, true}; }

StopDefer paused() { return StopDefer{"paused", 0, false}; }

StopDefer storage_full() { return StopDefer{"storage_full", 60'000, false}; }

bool not_found_on_disk(const Error& error) { return error.is_not_found_io(); }

}  // namespace drive::executor
