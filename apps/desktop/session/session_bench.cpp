// Session benchmarks, beside their baselines in the same run:
//   refresh storm: 64 threads refused at once until every one holds a
//     token, against one lone renewal to the contract service. Target: at
//     most 1.5 times the lone renewal, with one request per storm.
//   keyring: "session_store"'s keyring write and "session_has"'s re-read of
//     a locked keyring, one caller on one thread, against `secret-tool
//     store` / `lookup` of the same secret. Target: no slower than the tool.
// Runs itself under the desktop test launcher (private bus, fresh HOME),
// with a gnome-keyring-daemon of its own.
#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "desktop/session/keychain.h"
#include "desktop/session/session_commands.h"
#include "desktop/testing/keyring.h"
#include "desktop/testing/private_bus.h"
#include "desktop/testing/scratch.h"
#include "fake_service/service.h"

namespace {

using namespace drive;
using namespace drive::desktop;
using Clock = std::chrono::steady_clock;

// The session commands as the command table runs them, without the sync steps.
std::optional<Reply> command(const char* name, std::shared_ptr<SessionManager> session, const json::Json& args) {
  return run(commands::session_rows(), name, commands::SessionCommands{std::move(session), {}, {}}, args);
}
// False for a rejection, and also when the table has no such command and the reply is empty.
bool stored(std::shared_ptr<SessionManager> session, const json::Json& args) {
  auto reply = command("session_store", std::move(session), args);
  return reply && reply->resolved();
}
bool has_session(std::shared_ptr<SessionManager> session) {
  auto reply = command("session_has", std::move(session), nullptr);
  return reply && reply->value == true;
}

constexpr int kStormThreads = 64;
// Odd, like kKeyringRounds, so that the median is one real middle sample.
constexpr int kRounds = 9;
constexpr int kKeyringRounds = 25;

// Keeps fractions: 1500 microseconds give 1.5.
double ms_since(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// Works on its own copy, as sorting reorders the samples, and needs at least one. Of 9 values it
// returns index 4, the fifth smallest.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A steady clock moved by hand. The functions it returns read this object's counter, so it has to
// outlive the vaults and managers that use them.
struct Manual {
  std::atomic<std::int64_t> steady_ns{0};
  SteadyClock steady() {
    return [this] { return Clock::time_point(std::chrono::nanoseconds(steady_ns.load())); };
  }
};

// Builds a manager with a sign-in and a data folder of its own, and passes the access token out
// through `access` for the caller to present as rejected.
std::shared_ptr<SessionManager> signed_in(fake::FakeService& service, const fake::SeededAccount& seeded,
                                          const std::filesystem::path& data, std::string& access) {
  auto tokens = service.sign_in(seeded.account, seeded.device);
  access = tokens.access_token;
  // The null first argument keeps this vault on the file, so the storm does not depend on a
  // keyring.
  auto vault = std::make_unique<Vault>(nullptr, data / "session.json", system_steady_clock());
  auto session = SessionManager::load(std::move(vault), data, service.address(), "bench", {});
  // A lifetime of 0 makes the token count as expired at once, so it has to be renewed before use.
  WebSession web{tokens.access_token, tokens.refresh_token, 0, seeded.device.to_string(),
                 WebUser{seeded.account.to_string()}};
  // Without a stored session there is nothing to renew, so the run stops instead of timing
  // failures.
  if (!session->store(web)) std::abort();
  return session;
}

// Compares medians over the rounds. The lone renewal and the storm use separate sessions, so
// neither can pick up the other's renewed token. The result covers failed calls only; the ratio
// and the request count are printed beside their targets.
bool storm() {
  auto started = fake::FakeService::start();
  if (!started) return false;
  auto service = std::move(started).value();
  const auto seeded = service->seed();
  testing::ScratchDir dir;
  std::vector<double> lone, stormed;
  std::uint64_t requests = 0;
  bool all_ok = true;
  for (int round = 0; round < kRounds; ++round) {
    std::string access;
    auto single = signed_in(*service, seeded, dir / ("lone" + std::to_string(round)), access);
    const auto start = Clock::now();
    all_ok = all_ok && single->refresh(access).ok();
    lone.push_back(ms_since(start, Clock::now()));

    auto shared = signed_in(*service, seeded, dir / ("storm" + std::to_string(round)), access);
    // Read after the lone renewal and before the threads start, so the later difference counts
    // this storm's requests alone.
    const auto before = service->counters().requests_to(fake::Endpoint::Refresh);
    Clock::time_point released;
    // The completion step runs once, when the last thread has arrived and before any is let go.
    // That gives all threads one start time and leaves thread creation out of the measurement.
    std::barrier gate(kStormThreads, [&]() noexcept { released = Clock::now(); });
    std::vector<Clock::time_point> ends(kStormThreads);
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kStormThreads; ++i) {
      threads.emplace_back([&, i] {
        gate.arrive_and_wait();
        if (!shared->refresh(access)) ++failed;
        // Each thread writes its own element, and the vector is read only after the joins, so no
        // lock is needed.
        ends[static_cast<std::size_t>(i)] = Clock::now();
      });
    }
    for (auto& t : threads) t.join();
    all_ok = all_ok && failed == 0;
    // A storm lasts until its slowest thread is done: ends at 3, 5 and 8 ms after the release
    // count as 8 ms.
    stormed.push_back(ms_since(released, *std::max_element(ends.begin(), ends.end())));
    // Keeps the worst round, so a single storm that took 2 requests shows as 2 even if the others
    // took 1.
    requests = std::max(requests, service->counters().requests_to(fake::Endpoint::Refresh) - before);
  }
  const double l = median(lone), s = median(stormed);
  std::printf("refresh storm: %d threads %.2f ms, lone renewal %.2f ms, ratio %.2f (target <= 1.50), "
              "requests per storm %llu (target 1)%s\n",
              kStormThreads, s, l, s / l, static_cast<unsigned long long>(requests), all_ok ? "" : " FAILED CALLS");
  return all_ok;
}

// Median time of one step. `ok` is shared by several series, and one failed step leaves it false
// for good.
double timed(const std::function<bool()>& step, bool& ok) {
  std::vector<double> samples;
  for (int i = 0; i < kKeyringRounds; ++i) {
    const auto start = Clock::now();
    // The step stands first in the condition so that it still runs, and is really timed, after an
    // earlier failure.
    ok = step() && ok;
    samples.push_back(ms_since(start, Clock::now()));
  }
  return median(samples);
}

// The order matters: the store series writes the secret that the tool's series then reuse, and the
// keyring is locked only once the series that need it open are done.
bool keyring() {
  auto daemon = testing::KeyringDaemon::start();
  testing::ScratchDir dir;
  const std::string server = "http://127.0.0.1:9";
  Manual clock;
  // Vault and manager read the same manual clock, so one step forward moves both.
  auto session = SessionManager::load(Vault::open(server, dir / "session.json", clock.steady()), dir.path(),
                                      server, "bench", {nullptr, nullptr, clock.steady()});
  const json::Json args = {{"session",
                            {{"accessToken", "at_bench"},
                             {"refreshToken", "rt_bench_0123456789abcdef0123456789abcdef"},
                             {"expiresIn", 3600},
                             {"deviceId", "0190f3a2-7b1c-7def-8123-456789abcd00"},
                             {"user", {{"id", "0190f3a2-7b1c-7def-8123-456789abcdef"}}}}}};
  bool ok = true;
  const double store = timed([&] { return stored(session, args); }, ok);
  // Read back from the keyring, so the tool stores exactly the text that the session command
  // wrote.
  const std::string secret = *testing::secret_tool_lookup(kAppId, server);
  const double tool_store = timed([&] { return testing::secret_tool_store(kAppId, server, secret); }, ok);
  const double tool_lookup = timed([&] { return testing::secret_tool_lookup(kAppId, server).has_value(); }, ok);

  // The locked re-read: no tokens, the keyring locked, a retry due each time.
  daemon->lock();
  // A new manager, loaded after the lock, because the first one still holds its tokens in memory.
  auto locked = SessionManager::load(Vault::open(server, dir / "session.json", clock.steady()), dir.path(), server,
                                     "bench", {nullptr, nullptr, clock.steady()});
  const double reread = timed(
      [&] {
        // Moves the clock on by 10 s, or 10,000,000,000 ns, the gap after which a locked keyring
        // is read again. Without it, later calls would answer without touching the keyring.
        clock.steady_ns += std::chrono::nanoseconds(std::chrono::seconds(10)).count();
        const bool has = has_session(locked);
        // Success means the read took place and found the keyring still locked, hence no session.
        return !has && locked->vault().storage() == Storage::Locked;
      },
      ok);
  std::printf("session_store keyring write %.2f ms, secret-tool store %.2f ms (target: not slower)\n", store,
              tool_store);
  std::printf("session_has locked re-read %.2f ms, secret-tool lookup %.2f ms (target: not slower)%s\n", reread,
              tool_lookup, ok ? "" : " FAILED CALLS");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before keyring(), whose daemon belongs on the private bus and not on the user's own.
  testing::ensure_private_bus(argc, argv);
  // Both parts run before their results are combined, so a failed storm does not hide the keyring
  // figures.
  const bool a = storm();
  const bool b = keyring();
  return a && b ? 0 : 1;
}
