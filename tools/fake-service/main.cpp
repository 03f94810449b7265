// fake-service: serves the in-memory drive service on 127.0.0.1 for demo
// runs and page tests. Prints its address on the first line, then the
// seeded account's e-mail and password, ids and tokens, and serves until
// SIGINT or SIGTERM.
//   --port N     listen on port N (default: a free port)
//   --control    also serve the /__control/ routes
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>

#include "fake_service/service.h"

int main(int argc, char** argv) {
  drive::fake::Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--control") {
      options.control = true;
    } else if (arg == "--port" && i + 1 < argc) {
      std::string_view value = argv[++i];
      unsigned port = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (ec != std::errc() || end != value.data() + value.size() || port > 65535) {
        std::cerr << "fake-service: --port takes a number from 0 to 65535\n";
        return 2;
      }
      options.port = static_cast<std::uint16_t>(port);
    } else {
      std::cerr << "fake-service: unknown argument " << arg << "\n";
      return 2;
    }
  }

  // Block the stop signals before any thread starts, so only sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto service = drive::fake::FakeService::start(options);
  if (!service) {
    std::cerr << "fake-service: " << service.error().to_string() << "\n";
    return 1;
  }
  drive::fake::SeededAccount seeded = (*service)->seed();
  std::cout << (*service)->address() << "\n"
            << "email ada@example.test\n"
            << "password " << seeded.password << "\n"
            << "account " << seeded.account << "\n"
            << "device " << seeded.device << "\n"
            << "personal drive " << seeded.personal << "\n"
            << "team drive " << seeded.team << "\n"
            << "access token " << seeded.tokens.access_token << "\n"
            << "refresh token " << seeded.tokens.refresh_token << std::endl;

  int received = 0;
  sigwait(&stop_signals, &received);
  (*service)->stop();
  return 0;
}
