// Tests and benchmarks only: an httplib server on 127.0.0.1 at a free port,
// listening on its own thread from construction until destruction, that
// counts requests and the client ports they came from (one per TCP
// connection) before any handler answers. Routes are set before it listens.
#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>
#include <type_traits>
#include <utility>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace drive::testing {

template <class Server = httplib::Server>
class Loopback {
 public:
  template <class Routes, class... Args>
  explicit Loopback(Routes&& routes, Args&&... args) : server_(std::forward<Args>(args)...) {
    server_.set_keep_alive_max_count(1000);
    // Without it, answers on a reused connection wait out delayed ACKs.
    server_.set_tcp_nodelay(true);
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard lock(mutex_);
      ports_.insert(req.remote_port);
      ++requests_;
      return httplib::Server::HandlerResponse::Unhandled;
    });
    routes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // `stop` does nothing before the loop runs; wait for it (bounded).
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Loopback() {
    server_.stop();
    thread_.join();
  }
  Loopback(const Loopback&) = delete;
  Loopback& operator=(const Loopback&) = delete;

  Server& server() { return server_; }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return std::string(std::is_same_v<Server, httplib::Server> ? "http" : "https") + "://127.0.0.1:" +
           std::to_string(port_) + path;
  }
  std::size_t connections() const {
    std::lock_guard lock(mutex_);
    return ports_.size();
  }
  std::size_t requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  Server server_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::set<int> ports_;
  std::size_t requests_ = 0;
};

}  // namespace drive::testing
