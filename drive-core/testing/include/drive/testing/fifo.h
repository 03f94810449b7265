// FIFOs put where a file is expected, and the check that a call does not
// wait on one. Tests only.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

namespace drive::testing {

// Replaces whatever is at `path` with a FIFO (mode 0600); throws on failure.
void make_fifo(const std::filesystem::path& path);

// Runs `call` on a thread of its own; true when it returns within `limit`.
// Otherwise the FIFO is given a writer until the call returns, so that a
// call blocked on it ends and the test fails instead of hanging.
bool returns_despite_fifo(const std::filesystem::path& fifo, const std::function<void()>& call,
                          std::chrono::seconds limit = std::chrono::seconds(30));

}  // namespace drive::testing
