// Reading a dropped file of 1 GiB through "drop_read", against reading the
// same file into memory with read(2). The peak resident size after each is
// reported as a counter ("peak_mib"); the command body runs on the main
// thread, so its time is the main loop's stall.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "desktop/testing/scratch.h"
#include "desktop/drops/drops.h"

namespace drive::drops {
namespace {

const std::string& big_file() {
  static desktop::testing::ScratchDir dir;
  static const std::string path = [] {
    const std::string p = (dir / "big").string();
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char> block(1 << 20, 'b');
    for (int i = 0; i < 1024; ++i) (void)!::write(fd, block.data(), block.size());
    ::close(fd);
    return p;
  }();
  return path;
}

double peak_mib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ReadIntoMemory(benchmark::State& state) {
  const std::string& path = big_file();
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<std::uint8_t> bytes(kMaxBytes);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["peak_mib"] = peak_mib();
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kMaxBytes));
}

void BM_DropRead(benchmark::State& state) {
  auto drops = std::make_shared<Drops>();
  const auto& rows = drop_rows();
  for (auto _ : state) {
    state.PauseTiming();
    drops->add({big_file()});
    const std::string id = drops->take().at(0).id;
    state.ResumeTiming();
    auto reply = desktop::run(rows[1], drops, {{"id", id}});
    benchmark::DoNotOptimize(reply.value.get_binary().data());
  }
  state.counters["peak_mib"] = peak_mib();
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kMaxBytes));
}

BENCHMARK(BM_ReadIntoMemory)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DropRead)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace drive::drops

BENCHMARK_MAIN();
