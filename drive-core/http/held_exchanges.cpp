// The held set of a client: one multi handle of its own drives every
// exchange of the set, and its wait is libcurl's `curl_multi_poll`, which
// sleeps until a socket is ready, a timer is due or `curl_multi_wakeup` is
// called. Each exchange borrows a pooled easy handle; the connections stay in
// the set's multi handle for its next exchanges.
#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "curl_pool.h"
#include "drive/http/client.h"
#include "transfer.h"

namespace drive::http {

namespace {

class HeldSet final : public HeldExchanges {
 public:
  HeldSet(std::shared_ptr<Client> client, Client::Impl& impl, CURLM* multi)
      : client_(std::move(client)), impl_(impl), multi_(multi) {}

  ~HeldSet() override {
    while (!running_.empty()) drop(running_.begin()->first);
    curl_multi_cleanup(multi_);
  }

  void start(std::uint64_t key, Request request) override {
    auto entry = std::make_unique<Entry>();
    entry->request = std::move(request);
    entry->handles = impl_.take();
    if (entry->handles.easy == nullptr) {
      failed_.emplace_back(key, network("cannot create a libcurl handle"));
      return;
    }
    Exchange& x = entry->exchange;
    x.method = to_string(entry->request.method);
    x.url = entry->request.url;
    x.headers = &entry->request.headers;
    x.timeout = entry->request.timeout;
    auto transfer = Transfer::prepare(x, entry->handles.easy, impl_.timeout);
    if (!transfer) {
      impl_.give_back(entry->handles);
      failed_.emplace_back(key, transfer.take_error());
      return;
    }
    entry->transfer = std::move(*transfer);
    if (curl_multi_add_handle(multi_, entry->handles.easy) != CURLM_OK) {
      Result<Response> failed = entry->transfer->finish(CURLE_FAILED_INIT);
      impl_.give_back(entry->handles);
      failed_.emplace_back(key, std::move(failed));
      return;
    }
    running_[key] = std::move(entry);
  }

  void drop(std::uint64_t key) override {
    auto it = running_.find(key);
    if (it != running_.end()) (void)end(it, CURLE_ABORTED_BY_CALLBACK);
  }

  Ended wait(std::chrono::milliseconds timeout) override {
    Ended ended = std::move(failed_);
    failed_.clear();
    if (ended.empty()) {
      int running = 0;
      curl_multi_perform(multi_, &running);
      collect(ended);
    }
    if (!ended.empty()) return ended;
    long curl_ms = -1;
    curl_multi_timeout(multi_, &curl_ms);
    long wait_ms = static_cast<long>(timeout.count());
    if (curl_ms >= 0) wait_ms = std::min(wait_ms, curl_ms);
    for (const auto& [key, e] : running_) wait_ms = std::min(wait_ms, e->transfer->wait_ms(curl_ms));
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::max(0L, wait_ms)), nullptr);
    int running = 0;
    curl_multi_perform(multi_, &running);
    collect(ended);
    return ended;
  }

  void wake() override { curl_multi_wakeup(multi_); }

 private:
  struct Entry {
    Request request;
    Exchange exchange;
    Handles handles;
    std::unique_ptr<Transfer> transfer;
  };

  using Running = std::map<std::uint64_t, std::unique_ptr<Entry>>;

  // Takes the exchange out of the set with what it came to.
  Result<Response> end(Running::iterator it, CURLcode code) {
    Entry& e = *it->second;
    curl_multi_remove_handle(multi_, e.handles.easy);
    Result<Response> out = e.transfer->finish(code);
    impl_.give_back(e.handles);
    running_.erase(it);
    return out;
  }

  // The exchanges libcurl has finished, and those whose connection did not
  // come up within the connect limit.
  void collect(Ended& ended) {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* easy = msg->easy_handle;
      const CURLcode code = msg->data.result;
      auto it = std::find_if(running_.begin(), running_.end(),
                             [easy](const auto& r) { return r.second->handles.easy == easy; });
      if (it == running_.end()) continue;
      const std::uint64_t key = it->first;
      ended.emplace_back(key, end(it, code));
    }
    for (auto it = running_.begin(); it != running_.end();) {
      auto here = it++;
      if (!here->second->transfer->connect_overdue()) continue;
      const std::uint64_t key = here->first;
      ended.emplace_back(key, end(here, CURLE_OPERATION_TIMEDOUT));
    }
  }

  std::shared_ptr<Client> client_;
  Client::Impl& impl_;
  CURLM* multi_;
  Running running_;
  Ended failed_;
};

}  // namespace

std::unique_ptr<HeldExchanges> hold_many(std::shared_ptr<Client> client) {
  if (client == nullptr) return nullptr;
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) return nullptr;
  Client::Impl& impl = *client->impl_;
  return std::make_unique<HeldSet>(std::move(client), impl, multi);
}

}  // namespace drive::http
