// Updater benchmarks, beside their baselines in the same run, over one
// 200 MiB AppImage of random bytes packed by tar and signed by minisign:
//   verification ("ED") of the package held in memory, against
//     `minisign -V` of the same file. Target: at most 1.2 times.
//   peak memory of one check with its download and verification, the
//     service running in a child process. Target: at most the package size
//     times 1.1 plus 32 MiB above the process's mark before the check.
//   extraction and replacement of the AppImage, against `tar -xzf` plus
//     `mv` of the same archive. Target: at most 1.5 times.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "update/minisign.h"
#include "update/package.h"
#include "update/update_fixture.h"

namespace {

using namespace drive;
using namespace drive::update;
namespace fixture = drive::update::testing;
using fixture::read_file;
using fixture::run;
using fixture::write_file;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t kSize = 200u << 20;
constexpr int kRounds = 3;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double seconds(F f) {
  const auto start = Steady::now();
  f();
  return std::chrono::duration<double>(Steady::now() - start).count();
}

long max_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Child mode: serves the package and its offer until killed.
int serve(const fs::path& dir) {
  auto service = fake::FakeService::start();
  if (!service.ok()) return 1;
  auto& s = **service;
  s.put_package("p", read_file(dir / "pkg.tar.gz"));
  json::Json body = {{"version", "1.2.4"}, {"notes", ""}, {"url", s.address() + "/v1/desktop/packages/p"},
                     {"signature", fixture::to_base64(read_file(dir / "pkg.tar.gz.minisig"))}};
  fake::Served answer;
  answer.body = body.dump();
  s.set_update_answer(answer);
  write_file(dir / "address.tmp", s.address());
  fs::rename(dir / "address.tmp", dir / "address");
  for (;;) pause();
}

void report(const char* what, double ours, double baseline, double target) {
  const double ratio = ours / baseline;
  std::printf("%-34s %8.3f s   baseline %8.3f s   ratio %.2f (target <= %.1f) %s\n", what, ours, baseline, ratio,
              target, ratio <= target ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--serve") return serve(argv[2]);
  drive::testing::TempDir tmp;
  const fs::path src = tmp.path() / "src";
  fs::create_directories(src);
  const fs::path appimage = src / "Ulo_Drive.AppImage";
  if (run({"head", "-c", std::to_string(kSize), "/dev/urandom"}, appimage) != 0) return 1;
  const fs::path pkg = tmp.path() / "pkg.tar.gz";
  if (run({"tar", "-czf", pkg.string(), "-C", src.string(), "Ulo_Drive.AppImage"}) != 0) return 1;
  fs::remove(appimage);
  fixture::KeyPair keys(tmp.path() / "keys");
  keys.sign(pkg, fixture::version_comment("1.2.4"));
  const std::size_t package_size = fs::file_size(pkg);

  // Peak memory of one check, download and verification.
  std::vector<std::string> child_args{"/proc/self/exe", "--serve", tmp.path().string()};
  std::vector<char*> cargv;
  for (auto& a : child_args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, cargv.data(), environ) != 0) return 1;
  for (int i = 0; i < 60000 && !fs::exists(tmp.path() / "address"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string address = read_file(tmp.path() / "address");
  const fs::path installed = tmp.path() / "app" / "Ulo_Drive.AppImage";
  write_file(installed, "old");
  ::setenv("APPIMAGE", installed.c_str(), 1);
  auto prefs = desktop::Prefs::load(tmp.path() / "preferences.json");
  const long before = max_rss_kib();
  double check_s = 0;
  {
    auto updater = Updater::create({address, "1.2.3", keys.public_key(), tmp.path() / "update"}, prefs, {}, {});
    check_s = seconds([&] { updater->check_blocking(); });
    if (updater->status().phase.tag != Phase::Tag::Ready) {
      std::fprintf(stderr, "check failed: %s\n", updater->status().phase.message.c_str());
      kill(child, SIGKILL);
      return 1;
    }
  }
  const double peak = static_cast<double>(max_rss_kib() - before) * 1024.0;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  const double budget = static_cast<double>(package_size) * 1.1 + 32.0 * (1 << 20);
  std::printf("%-34s %8.1f MiB  budget %8.1f MiB (package %.1f MiB, check %.2f s) %s\n", "peak memory of check+download",
              peak / (1 << 20), budget / (1 << 20), static_cast<double>(package_size) / (1 << 20), check_s,
              peak <= budget ? "ok" : "OVER");

  const std::string bytes = read_file(pkg);
  const std::string signature = fixture::to_base64(read_file(pkg.string() + ".minisig"));
  std::vector<double> ours, theirs;
  for (int i = 0; i < kRounds; ++i) {
    ours.push_back(seconds([&] {
      if (!verify(keys.public_key(), signature, bytes).ok()) std::abort();
    }));
    theirs.push_back(seconds([&] {
      if (run({"minisign", "-V", "-q", "-P", fixture::read_file(tmp.path() / "keys" / "key.pub").substr(
                  fixture::read_file(tmp.path() / "keys" / "key.pub").find('\n') + 1, 56),
               "-m", pkg.string()}) != 0)
        std::abort();
    }));
  }
  report("verification (ED) of the package", median(ours), median(theirs), 1.2);

  ours.clear();
  theirs.clear();
  const fs::path out = tmp.path() / "out";
  for (int i = 0; i < kRounds; ++i) {
    ours.push_back(seconds([&] {
      if (!install_package(bytes, installed).ok()) std::abort();
    }));
    fs::remove_all(out);
    fs::create_directories(out);
    theirs.push_back(seconds([&] {
      if (run({"tar", "-xzf", pkg.string(), "-C", out.string()}) != 0 ||
          run({"mv", (out / "Ulo_Drive.AppImage").string(), (tmp.path() / "app" / "baseline.AppImage").string()}) != 0)
        std::abort();
    }));
  }
  report("extraction and replacement", median(ours), median(theirs), 1.5);
  return 0;
}
