// Starting one of the service's loopback servers: bind, listen on a thread
// of its own, and wait until it runs. Called while the service starts.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <thread>

#include "drive/core/result.h"

namespace drive::fake {

// Binds 127.0.0.1:`wanted` (0: a free port) and listens on `listener`;
// returns the port once the server runs, Error::Io when the port cannot be
// had or the server does not start.
//
// The socket takes SO_REUSEADDR alone, not the library's SO_REUSEPORT: a
// second server on a taken fixed port fails instead of sharing it, and the
// closed connections a stopped server leaves in TIME_WAIT do not keep the
// next test's server, with SO_REUSEADDR, off the port.
Result<std::uint16_t> listen_on(httplib::Server& server, std::uint16_t wanted, std::thread& listener);

}  // namespace drive::fake
