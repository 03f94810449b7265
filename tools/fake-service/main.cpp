// fake-service: serves the in-memory drive service on 127.0.0.1 for demo
// runs. Prints its address on the first line, then the seeded account's ids
// and tokens, and serves until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <iostream>

#include "fake_service/service.h"

int main() {
  // Block the stop signals before any thread starts, so only sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto service = drive::fake::FakeService::start();
  if (!service) {
    std::cerr << "fake-service: " << service.error().to_string() << "\n";
    return 1;
  }
  drive::fake::SeededAccount seeded = (*service)->seed();
  std::cout << (*service)->address() << "\n"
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
