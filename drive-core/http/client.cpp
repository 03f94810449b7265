#include "drive/http/client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <mutex>
#include <string>

#include "curl_pool.h"

namespace drive::http {

namespace {

constexpr std::size_t kMaxIdleHandles = 32;
constexpr long kKeepAliveIdleS = 30;
constexpr long kKeepAliveIntervalS = 10;
constexpr int kKeepAliveProbes = 3;
// Larger than libcurl's defaults (16 KiB in, 64 KiB out): small reads stall
// bulk transfers on delayed window updates, small sends cost system calls.
constexpr long kReceiveBuffer = 128 * 1024;
constexpr long kSendBuffer = 128 * 1024;

// libcurl is initialised once for the process and never torn down: clients
// may live until exit on any thread.
CURLcode global_init() {
  static CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  return code;
}

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<Client::Impl*>(user)->share_locks[static_cast<std::size_t>(data)].lock();
}

void unlock_share(CURL*, curl_lock_data data, void* user) {
  static_cast<Client::Impl*>(user)->share_locks[static_cast<std::size_t>(data)].unlock();
}

// libcurl of this vintage sets keep-alive idle and interval but not the
// probe count.
int set_socket_options(void*, curl_socket_t fd, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) {
    int probes = kKeepAliveProbes;
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  }
  return CURL_SOCKOPT_OK;
}

void apply_settings(CURL* h, CURLSH* share) {
  curl_easy_setopt(h, CURLOPT_SHARE, share);
  curl_easy_setopt(h, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
  // No CURLOPT_CONNECTTIMEOUT: its libcurl timer stays armed after the
  // connection is up (or reused) and would wake every held long poll; each
  // transfer keeps the connect limit itself (transfer.h).
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, kKeepAliveIdleS);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, kKeepAliveIntervalS);
  curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &set_socket_options);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kSendBuffer);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Time-outs without signals: required when several threads use libcurl.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
}

void close_handles(Handles h) {
  if (h.multi != nullptr) curl_multi_cleanup(h.multi);
  if (h.easy != nullptr) curl_easy_cleanup(h.easy);
}

}  // namespace

Client::Impl::~Impl() {
  for (Handles h : idle) close_handles(h);
  if (share != nullptr) curl_share_cleanup(share);
}

Handles Client::Impl::take() {
  Handles h;
  {
    std::lock_guard lock(pool_lock);
    if (!idle.empty()) {
      h = idle.back();
      idle.pop_back();
    }
  }
  if (h.easy == nullptr) {
    h.easy = curl_easy_init();
    h.multi = curl_multi_init();
    if (h.easy == nullptr || h.multi == nullptr) {
      close_handles(h);
      return Handles{};
    }
  } else {
    // Keeps the live connections (in the multi handle); clears every option.
    curl_easy_reset(h.easy);
  }
  apply_settings(h.easy, share);
  return h;
}

void Client::Impl::give_back(Handles handles) {
  {
    std::lock_guard lock(pool_lock);
    if (idle.size() < kMaxIdleHandles) {
      idle.push_back(handles);
      return;
    }
  }
  close_handles(handles);
}

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::~Client() = default;

Result<std::shared_ptr<Client>> client(std::optional<std::chrono::milliseconds> timeout) {
  if (CURLcode code = global_init(); code != CURLE_OK) return Error::remote(curl_easy_strerror(code));
  auto impl = std::make_unique<Client::Impl>();
  impl->timeout = timeout;
  impl->share = curl_share_init();
  if (impl->share == nullptr) return Error::remote("cannot create a libcurl share");
  CURLSHcode sc = curl_share_setopt(impl->share, CURLSHOPT_LOCKFUNC, &lock_share);
  if (sc == CURLSHE_OK) sc = curl_share_setopt(impl->share, CURLSHOPT_UNLOCKFUNC, &unlock_share);
  if (sc == CURLSHE_OK) sc = curl_share_setopt(impl->share, CURLSHOPT_USERDATA, impl.get());
  if (sc == CURLSHE_OK) sc = curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  if (sc == CURLSHE_OK) sc = curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  if (sc != CURLSHE_OK) return Error::remote(curl_share_strerror(sc));
  // One handle up front, so a client that cannot make handles fails here.
  Handles first = impl->take();
  if (first.easy == nullptr) return Error::remote("cannot create a libcurl handle");
  impl->give_back(first);
  return std::make_shared<Client>(std::move(impl));
}

Error network(std::string description) { return Error::offline(std::move(description)); }

}  // namespace drive::http
