// Benchmark support: the stage the whole-program benchmarks run on, a
// private Xvfb and the contract service in this process with its standard
// account seeded and this process's data folder signed in and set up to
// sync, as "Finish setup" leaves it. Benchmarks only; main thread. `start`
// is false (and says why on standard error, after `who`) when a part did
// not come up. `options` sets the service's ports, among others.
#pragma once

// First: its OrganizationId tag must not meet the engine's one declared before.
#include "fake_service/service.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "app/open_core.h"
#include "app/signed_in.h"
// Last: Xlib's macros (Status, None) would meet the names above.
#include "app/program_fixture.h"

namespace drive::app::testing {

struct BenchStage {
  XServer xserver;
  Display* x = nullptr;
  std::unique_ptr<fake::FakeService> service;
  fake::SeededAccount seeded;

  bool start(const char* who, fake::Options options = {}) {
    if (!xserver.start()) {
      std::fprintf(stderr, "%s: Xvfb did not start\n", who);
      return false;
    }
    x = XOpenDisplay(nullptr);
    auto started = fake::FakeService::start(std::move(options));
    if (!started) {
      std::fprintf(stderr, "%s: %s\n", who, started.error().to_string().c_str());
      return false;
    }
    service = std::move(*started);
    seeded = service->seed();
    ::setenv("DRIVE_API_URL", service->address().c_str(), 1);
    const auto data = app::data_dir();
    write_session(*data, service->address(), seeded);
    write_set_up(*data, service->address(), seeded);
    return true;
  }

  ~BenchStage() {
    if (x != nullptr) XCloseDisplay(x);
  }
};

}  // namespace drive::app::testing
