// One exchange on a pooled libcurl handle: the request is set up from an
// Exchange, the body is pulled from its Reader, and the response body is
// gathered whole, or through the limiter with a size cap for a paced download.
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "curl_pool.h"
#include "transfer.h"
#include "drive/http/client.h"

namespace drive::http {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kMaxReserve = 8 * 1024 * 1024;
// A wait without any libcurl timer still ends now and then.
constexpr long kLongestWaitMs = 600'000;
// To make or reuse a connection, TLS included.
constexpr std::chrono::milliseconds kConnectLimit{10'000};
// The idle limit and the interruption check are looked at this often.
constexpr long kTickMs = 1000;

// RFC 9110 token characters.
bool valid_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    if (u >= '0' && u <= '9') return true;
    if ((u | 0x20) >= 'a' && (u | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

// Visible characters, blanks, tabs and bytes above 0x7f; never CR, LF or
// another control character, which would let a value end the header.
bool valid_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u != 0x7f);
  });
}

struct SList {
  curl_slist* list = nullptr;
  SList() = default;
  SList(const SList&) = delete;
  SList& operator=(const SList&) = delete;
  ~SList() { curl_slist_free_all(list); }
  bool add(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) return false;
    list = next;
    return true;
  }
};

struct CallbackState {
  const Exchange* exchange = nullptr;
  SpanReader no_body{std::string_view()};
  Reader* source = &no_body;
  CURL* handle = nullptr;
  std::string body;
  bool headers_done = false;
  bool paced = false;  // decided when the final headers are in
  bool cut = false;    // the paced body reached its cap
  bool too_long = false;  // an unpaced body passed kMaxBody
  std::optional<std::chrono::milliseconds> idle_limit;
  SteadyClock::time_point last_activity = SteadyClock::now();
  bool idle_expired = false;
  bool interrupted = false;
  bool cancelled = false;
  bool answered = false;  // a response byte arrived
  bool connected = false;  // the connection is up and the request about to go
  bool connect_expired = false;
  SteadyClock::time_point connect_started = SteadyClock::now();

  void touch() { last_activity = SteadyClock::now(); }
  // Room for the announced body, within what a paced read keeps, or a
  // sane bound: the announcement is the server's word.
  void reserve() {
    curl_off_t announced = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced <= 0) return;
    const std::size_t bound = paced ? exchange->pacing->cap : kMaxReserve;
    body.reserve(std::min(static_cast<std::size_t>(announced), bound));
  }
  long status() const {
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& s = *static_cast<CallbackState*>(user);
  const std::size_t total = size * count;
  s.touch();
  s.answered = true;
  std::string_view line(data, total);
  if (line == "\r\n" || line == "\n") {
    long code = s.status();
    if (code >= 200) {
      s.headers_done = true;
      s.paced = s.exchange->pacing != nullptr && s.exchange->method == "GET" && code <= 299;
      s.reserve();
    }
  }
  return total;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& s = *static_cast<CallbackState*>(user);
  const std::size_t total = size * count;
  s.touch();
  s.answered = true;
  if (!s.paced) {
    if (total > kMaxBody - s.body.size()) {
      s.too_long = true;
      return 0;  // ends the exchange
    }
    s.body.append(data, total);
    return total;
  }
  const DownloadPacing& pacing = *s.exchange->pacing;
  const std::size_t take = std::min(total, pacing.cap - std::min(pacing.cap, s.body.size()));
  SpanReader chunk(std::string_view(data, take));
  Paced reader(chunk, pacing.name, pacing.bandwidth, Direction::Download);
  const std::size_t start = s.body.size();
  s.body.resize(start + take);
  std::size_t filled = 0;
  while (filled < take) {
    auto n = reader.read(std::span<char>(s.body.data() + start + filled, take - filled));
    if (!n || *n == 0) {
      s.body.resize(start + filled);
      return 0;  // ends the exchange; reported as an interrupted read
    }
    filled += *n;
    s.touch();
  }
  if (take < total) s.cut = true;  // returning short ends the transfer here
  return take;
}

std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto& s = *static_cast<CallbackState*>(user);
  auto n = s.source->read(std::span<char>(buffer, size * count));
  if (!n) return CURL_READFUNC_ABORT;
  s.touch();
  return *n;
}

// libcurl's own resend of a request on a connection that died only ever
// seeks to the start.
int on_seek(void* user, curl_off_t offset, int origin) {
  auto& s = *static_cast<CallbackState*>(user);
  if (offset != 0 || origin != SEEK_SET || !s.source->rewind()) return CURL_SEEKFUNC_CANTSEEK;
  return CURL_SEEKFUNC_OK;
}

// Every new connection (libcurl's own retries on a dead reused one among
// them) starts the connect limit anew; it ends once the request is about
// to go out on a connection that is up.
curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto& s = *static_cast<CallbackState*>(user);
  s.connected = false;
  s.connect_started = SteadyClock::now();
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int on_prereq(void* user, char*, char*, int, int) {
  static_cast<CallbackState*>(user)->connected = true;
  return CURL_PREREQFUNC_OK;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& s = *static_cast<CallbackState*>(user);
  if (s.exchange->interrupted && s.exchange->interrupted()) {
    s.interrupted = true;
    return 1;
  }
  if (s.idle_limit && SteadyClock::now() - s.last_activity > *s.idle_limit) {
    s.idle_expired = true;
    return 1;
  }
  return 0;
}

// Runs the transfer to its end on `multi`. The wait between socket events
// is libcurl's next timer (the exchange's time-out among them), so a held
// long poll sleeps until the service answers or `cancel` fires; only an idle
// limit, which the progress callback checks, needs a tick each second.
CURLcode perform(CURLM* multi, CURL* h, Transfer& transfer, Cancel* cancel, bool& cancelled) {
  if (CURLMcode mc = curl_multi_add_handle(multi, h); mc != CURLM_OK) return CURLE_FAILED_INIT;
  const Cancel::Watch watch(cancel, [multi] { curl_multi_wakeup(multi); });
  CURLcode result = CURLE_OK;
  for (;;) {
    if (cancel != nullptr && cancel->fired()) {
      cancelled = true;
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (transfer.connect_overdue()) {
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) {
      result = CURLE_SEND_ERROR;
      break;
    }
    if (running == 0) {
      int left = 0;
      result = CURLE_GOT_NOTHING;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) result = msg->data.result;
      }
      break;
    }
    long curl_ms = -1;
    curl_multi_timeout(multi, &curl_ms);
    const long wait_ms = transfer.wait_ms(curl_ms);
    if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait_ms), nullptr) != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      break;
    }
  }
  curl_multi_remove_handle(multi, h);
  return result;
}

bool sends_body(std::string_view method) { return method == "POST" || method == "PUT" || method == "PATCH"; }

// A pooled connection the server closed just as it was reused fails like
// this before any answer; libcurl resends by itself after a failed receive,
// never after a failed send.
bool died_unanswered(CURLcode code, const CallbackState& s) {
  if (code != CURLE_SEND_ERROR && code != CURLE_RECV_ERROR && code != CURLE_GOT_NOTHING) return false;
  if (s.answered || s.cancelled || s.interrupted || s.idle_expired || s.connect_expired) return false;
  long opened = -1;
  curl_easy_getinfo(s.handle, CURLINFO_NUM_CONNECTS, &opened);
  return opened == 0;
}

// libcurl reads 0 as "no time-out"; a spent budget still expires.
void bound_timeout(CURL* h, std::chrono::milliseconds budget, SteadyClock::time_point started) {
  using std::chrono::milliseconds;
  const auto left = budget - std::chrono::duration_cast<milliseconds>(SteadyClock::now() - started);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<milliseconds::rep>(left.count(), 1)));
}

}  // namespace

struct Transfer::State {
  SList headers;
  CallbackState state;
  char error[CURL_ERROR_SIZE] = {0};
  std::string url;
  std::string method;
  SteadyClock::time_point started = SteadyClock::now();
};

Transfer::Transfer(std::unique_ptr<State> state) : state_(std::move(state)) {}
Transfer::~Transfer() = default;

long Transfer::wait_ms(long curl_ms) const {
  const CallbackState& s = state_->state;
  long ms = curl_ms < 0 || curl_ms > kLongestWaitMs ? kLongestWaitMs : curl_ms;
  if (s.idle_limit || s.exchange->interrupted) ms = std::min(ms, kTickMs);
  if (!s.connected) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(s.connect_started + kConnectLimit - SteadyClock::now());
    ms = std::min(ms, static_cast<long>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
  }
  return ms;
}

bool Transfer::connect_overdue() {
  CallbackState& s = state_->state;
  if (!s.connected && SteadyClock::now() >= s.connect_started + kConnectLimit) s.connect_expired = true;
  return s.connect_expired;
}

void Transfer::cancelled() { state_->state.cancelled = true; }

bool Transfer::resend(CURLcode code) {
  CallbackState& state = state_->state;
  if (!died_unanswered(code, state) || !state.source->rewind()) return false;
  curl_easy_setopt(state.handle, CURLOPT_FRESH_CONNECT, 1L);
  if (state.exchange->timeout) bound_timeout(state.handle, *state.exchange->timeout, state_->started);
  state_->error[0] = '\0';
  state.touch();
  return true;
}

Result<std::unique_ptr<Transfer>> Transfer::prepare(const Exchange& exchange, CURL* h,
                                                    std::optional<std::chrono::milliseconds> client_timeout) {
  auto t = std::make_unique<State>();
  SList& headers = t->headers;
  if (exchange.headers != nullptr) {
    for (const auto& [name, value] : *exchange.headers) {
      if (!valid_name(name)) return network("invalid HTTP header name");
      if (!valid_value(value)) return network("invalid HTTP header value for " + name);
      // "Name:" alone would remove the header; "Name;" sends it empty.
      if (!headers.add(value.empty() ? name + ";" : name + ": " + value)) return network("out of memory");
    }
  }

  CallbackState& state = t->state;
  state.exchange = &exchange;
  state.handle = h;
  if (exchange.body != nullptr) state.source = exchange.body;

  t->url = std::string(exchange.url);
  t->method = std::string(exchange.method);
  curl_easy_setopt(h, CURLOPT_URL, t->url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t->error);
  if (exchange.body != nullptr || sends_body(exchange.method)) {
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(exchange.body ? exchange.body_length : 0));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &on_read);
    curl_easy_setopt(h, CURLOPT_READDATA, &state);
    curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &on_seek);
    curl_easy_setopt(h, CURLOPT_SEEKDATA, &state);
    // A fixed-length body goes out at once, without waiting for "100 Continue".
    if (!headers.add("Expect:")) return network("out of memory");
  }
  if (t->method != "GET" || exchange.body != nullptr) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, t->method.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &on_open_socket);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &state);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &on_prereq);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &state);

  if (exchange.timeout) {
    bound_timeout(h, *exchange.timeout, t->started);
  } else if (client_timeout) {
    state.idle_limit = client_timeout;
  }
  if (state.idle_limit || exchange.interrupted) {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);
  } else {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
  }
  return std::make_unique<Transfer>(std::move(t));
}

Result<Response> Transfer::finish(CURLcode code) {
  CallbackState& state = state_->state;
  CURL* h = state.handle;
  // The handle goes back to the pool: it must not point at this transfer.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  const Exchange& exchange = *state.exchange;
  const char* error = state_->error;

  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && state.cut)) {
    return Response{static_cast<std::uint16_t>(state.status()), std::move(state.body)};
  }
  if (state.cancelled) return network("cancelled");
  if (state.too_long) return Error::remote("response body over " + std::to_string(kMaxBody >> 20) + " MiB");
  if (state.paced && state.headers_done) return network("block read interrupted");
  if (state.idle_expired) return network(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
  if (state.connect_expired) {
    return network("Connection timed out after " + std::to_string(kConnectLimit.count()) + " milliseconds");
  }
  if (state.interrupted) return network(exchange.pacing ? "block read interrupted" : "block transfer interrupted");
  return network(error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code)));
}

Result<Response> Client::send(const Exchange& exchange) {
  PooledHandle pooled(*impl_);
  CURL* h = pooled.get();
  if (h == nullptr) return network("cannot create a libcurl handle");
  DRIVE_ASSIGN(auto transfer, Transfer::prepare(exchange, h, impl_->timeout));
  bool cancelled = false;
  CURLcode code = perform(pooled.multi(), h, *transfer, exchange.cancel, cancelled);
  if (cancelled) transfer->cancelled();
  if (transfer->resend(code)) {  // once, on a new connection
    code = perform(pooled.multi(), h, *transfer, exchange.cancel, cancelled);
    if (cancelled) transfer->cancelled();
  }
  return transfer->finish(code);
}

}  // namespace drive::http
