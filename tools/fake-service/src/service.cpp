// FakeService: owns the model, the fault controls and the HTTP server with
// its listening thread. The server's task queue is a thread pool that counts
// every connection it is handed.
#include "fake_service/service.h"

#include <thread>

#include "list_routes.h"
#include "listen.h"
#include "page_edges.h"
#include "platform.h"
#include "routes.h"
#include "server_threads.h"
#include "service_impl.h"

namespace drive::fake {

// Builds the service in a fixed order: options go into the model, then come server settings,
// routes, and listening last, so that requests find every route in place. Lambdas and routes keep
// references into Impl, which stay valid because only the unique_ptr moves into FakeService, not
// the object. A second server carries the gateway routes when a gateway port is given; otherwise
// one server carries them all. stop() reverses this by waking waiting handlers, then stopping and
// joining each server.
Result<std::unique_ptr<FakeService>> FakeService::start(Options options) {
  auto impl = std::make_unique<Impl>(options);
  Impl& i = *impl;
  i.state.long_poll_limit_ms = options.long_poll_limit.count();
  if (!options.editor_origin.empty()) i.state.files.editor_origin = options.editor_origin;
  // The lifetimes are scaled by 1000 on the way in, so a count of 900 is stored as 900000. The
  // long-poll limit above is passed on unscaled.
  i.state.accounts.set_lifetimes(options.access_lifetime.count() * 1000, options.refresh_lifetime.count() * 1000);
  auto setup = [&i](httplib::Server& server) {
    // httplib takes ownership of the returned pool and deletes it. The lambda runs when a server
    // starts to listen, so Impl must still exist then.
    server.new_task_queue = [&i] { return new CountingPool(i.options.threads, i.faults); };
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1000);
    // Idle keep-alive connections hold a server thread; a short wait keeps stop() prompt.
    server.set_keep_alive_timeout(1);
    // 16 shifted by 20 bits is 16777216 bytes, or 16 MiB; httplib refuses larger request bodies.
    server.set_payload_max_length(16u << 20);
  };
  setup(i.server);
  // With a gateway port of its own, the API server does not serve the gateway's routes.
  httplib::Server& gateway = options.gateway_port ? i.gateway : i.server;
  if (options.gateway_port) {
    setup(i.gateway);
    add_page_edges(i.gateway, i.ctx);
  }
  // httplib tries patterns of one method in the order they were registered, so moving these calls
  // can change which handler wins where two patterns match the same path.
  add_account_routes(i.server, i.ctx);
  add_tree_routes(i.server, i.ctx);
  add_feed_routes(i.server, i.ctx);
  add_content_routes(i.server, i.ctx);
  add_gateway_routes(gateway, i.ctx);
  add_archive_routes(i.server, i.ctx);
  add_archive_gateway_routes(gateway, i.ctx);
  add_page_edges(i.server, i.ctx);
  add_page_routes(i.server, i.ctx);
  add_desktop_routes(i.server, i.ctx);
  add_file_routes(i.server, i.ctx);
  add_notification_routes(i.server, i.ctx);
  add_preview_gateway_routes(gateway, i.ctx);
  add_list_routes(i.server, i.ctx);
  add_search_routes(i.server, i.ctx);
  add_saved_search_routes(i.server, i.ctx);
  add_detail_routes(i.server, i.ctx);
  add_org_routes(i.server, i.ctx);
  add_org_admin_routes(i.server, i.ctx);
  add_account_page_routes(i.server, i.ctx);
  add_account_settings_routes(i.server, i.ctx, options.control);
  add_sharing_routes(i.server, i.ctx);
  add_status_routes(i.server, i.ctx);
  add_platform_routes(i.server, i.ctx);
  add_shared_routes(i.server, i.ctx);
  add_request_upload_routes(i.server, i.ctx);
  // owner is still null at this point. The routes use the atomic later, once the end of start()
  // has stored the finished service in it.
  if (options.control) add_control_routes(i.server, i.ctx, i.owner);
  if (options.control) add_notification_controls(i.server, i.state);
  if (options.control) add_sharing_controls(i.server, i.ctx);
  if (options.control) add_request_upload_controls(i.server, i.ctx);
  if (options.control) add_platform_controls(i.server, i.ctx);
  if (options.control) add_org_admin_controls(i.server, i.ctx);
  add_update_routes(i.server, i.ctx);

  auto port = listen_on(i.server, options.port, i.listener);
  if (!port) return port.error();
  i.port = *port;
  // The addresses use the ports that listen_on reports, so they can be set only after listening
  // has begun.
  i.state.base_url = "http://127.0.0.1:" + std::to_string(*port);
  i.state.gateway_url = i.state.base_url;
  if (options.gateway_port) {
    auto gateway_port = listen_on(i.gateway, *options.gateway_port, i.gateway_listener);
    if (!gateway_port) {
      // The first server's thread is already running. Destroying a joinable std::thread terminates
      // the process, so it has to be stopped and joined before Impl goes away.
      i.server.stop();
      i.listener.join();
      return gateway_port.error();
    }
    i.gateway_port = *gateway_port;
    i.state.gateway_url = "http://127.0.0.1:" + std::to_string(*gateway_port);
  }
  auto service = std::unique_ptr<FakeService>(new FakeService(std::move(impl)));
  service->impl_->owner.store(service.get());
  return service;
}

FakeService::FakeService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FakeService::~FakeService() { stop(); }

void FakeService::stop() {
  {
    std::lock_guard lock(impl_->state.mutex);
    // Makes a repeated call harmless, which matters because the destructor calls stop() even after
    // an explicit one.
    if (impl_->stopped) return;
    impl_->stopped = true;
    impl_->state.stopping = true;
  }
  // stopping was set under the mutex, so a waiter woken here can see it. The lock is released
  // first because waking handlers need it.
  impl_->state.changed.notify_all();
  impl_->server.stop();
  if (impl_->listener.joinable()) impl_->listener.join();
  impl_->gateway.stop();
  // Without a gateway port this thread was never started, and join() on it would throw.
  if (impl_->gateway_listener.joinable()) impl_->gateway_listener.join();
}

const std::string& FakeService::address() const { return impl_->state.base_url; }
std::uint16_t FakeService::port() const { return impl_->port; }
const std::string& FakeService::gateway_address() const { return impl_->state.gateway_url; }
Counters FakeService::counters() const { return impl_->faults.counters(); }

void FakeService::inject(Endpoint endpoint, Fault fault, int times) { impl_->faults.inject(endpoint, fault, times); }
void FakeService::clear_faults() { impl_->faults.clear(); }
void FakeService::lose_next_block_puts(int count) { impl_->faults.lose_next_puts(count); }
void FakeService::corrupt_next_block_gets(int count) { impl_->faults.corrupt_next_gets(count); }

}  // namespace drive::fake
