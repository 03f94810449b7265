/*
 * Binds on the calling thread, so a taken port is reported at once, and only then hands the accept
 * loop to `listener`. After success the thread is running, and the caller has to stop the server
 * and join it.
 */
#include "listen.h"

#include <sys/socket.h>

#include <chrono>

namespace drive::fake {

Result<std::uint16_t> listen_on(httplib::Server& server, std::uint16_t wanted, std::thread& listener) {
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    (void)setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  int port = wanted == 0 ? server.bind_to_any_port("127.0.0.1")
                         : (server.bind_to_port("127.0.0.1", wanted) ? wanted : -1);
  if (port <= 0) return Error::io(0, "cannot bind 127.0.0.1:" + std::to_string(wanted));
  listener = std::thread([&server] { server.listen_after_bind(); });
  // stop() only ends a server that is already running.
  for (int waited = 0; !server.is_running() && waited < 5000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Joined before the error returns, because destroying a joinable std::thread ends the process.
  if (!server.is_running()) {
    server.stop();
    listener.join();
    return Error::io(0, "the server did not start");
  }
  return static_cast<std::uint16_t>(port);
}

}  // namespace drive::fake
