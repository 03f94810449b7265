// The inside of FakeService, shared by the files that implement it.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include <httplib.h>

#include "fake_service/service.h"
#include "faults.h"
#include "http_util.h"
#include "state.h"

namespace drive::fake {

struct FakeService::Impl {
  explicit Impl(const Options& o) : options(o), ctx{state, faults} {}

  Options options;
  State state;
  Faults faults;
  Context ctx;
  httplib::Server server;
  std::thread listener;
  std::uint16_t port = 0;
  // The block gateway's own server, when Options::gateway_port is set.
  httplib::Server gateway;
  std::thread gateway_listener;
  std::uint16_t gateway_port = 0;
  bool stopped = false;
  // Set once start() has built the service; the control routes call it.
  std::atomic<FakeService*> owner{nullptr};
};

}  // namespace drive::fake
