// Chunker time and memory on a pseudo-random file in the page cache, beside
// a plain read loop and, as the anchor, one single-threaded pass of the
// BLAKE3 C library over the same file. Then many small files chunked on
// several threads at once, beside the same loop giving each file a buffer
// of three maximum blocks: the memory the allocator holds afterwards.
//
//   chunker_bench [--mib N]        N MiB (default 1024, or CHUNKER_BENCH_MIB)
//   chunker_bench <path> --json    prints the file's blocks as compact JSON

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <blake3.h>

#include "drive/chunker/chunker.h"
#include "drive/core/json.h"
#include "drive/testing/temp_dir.h"

namespace {

constexpr std::size_t kReadSize = 4 << 20;

// "VmRSS" or "VmHWM" of this process in KiB.
long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  }
  return -1;
}

// Lets the next VmHWM reading start from the current resident size.
void reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

bool write_random_file(const std::string& path, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint64_t> buf((1 << 20) / sizeof(std::uint64_t));
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  for (std::size_t done = 0; done < bytes;) {
    for (auto& v : buf) {  // splitmix64
      std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      v = z ^ (z >> 31);
    }
    const std::size_t n = std::min(bytes - done, buf.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(n));
    done += n;
  }
  return static_cast<bool>(out.flush());
}

// Reads the whole file in kReadSize pieces, handing each to `sink`.
bool read_loop(const std::string& path, const std::function<void(const std::uint8_t*, std::size_t)>& sink) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<std::uint8_t> buf(kReadSize);
  ssize_t got;
  while ((got = ::read(fd, buf.data(), buf.size())) > 0) sink(buf.data(), static_cast<std::size_t>(got));
  ::close(fd);
  return got == 0;
}

// The anchor: one pass of the BLAKE3 C library on one thread over the file,
// read in 4 MiB calls.
bool blake3_pass(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<std::uint8_t> buf(kReadSize);
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  ssize_t got;
  while ((got = ::read(fd, buf.data(), buf.size())) > 0) {
    blake3_hasher_update(&hasher, buf.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  std::uint8_t out[BLAKE3_OUT_LEN];
  blake3_hasher_finalize(&hasher, out, sizeof out);
  const volatile std::uint8_t first = out[0];
  (void)first;
  return got == 0;
}

struct Run {
  double seconds = 0;
  long peak_kib = 0;  // over the resident size before the run
};

Run measure(const std::function<bool()>& pass) {
  reset_peak();
  const long base = status_kib("VmRSS");
  const auto t0 = std::chrono::steady_clock::now();
  if (!pass()) {
    std::fprintf(stderr, "pass failed\n");
    std::exit(1);
  }
  const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
  return Run{dt.count(), status_kib("VmHWM") - base};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// What the allocator holds from the system, and how much of it is free.
struct Held {
  double mib = 0;
  double free_mib = 0;
};

Held held_now() {
  const struct mallinfo2 m = ::mallinfo2();
  return Held{static_cast<double>(m.arena + m.hblkhd) / (1 << 20), static_cast<double>(m.fordblks) / (1 << 20)};
}

struct Many {
  long peak_kib = 0;  // over the resident size before
  Held held;          // after, over what was held before
};

// Runs `each` on every path, spread over `workers` threads.
Many over_files(const std::vector<std::string>& paths, std::size_t workers,
                const std::function<bool(const std::string&)>& each) {
  reset_peak();
  const long base = status_kib("VmRSS");
  const Held before = held_now();
  std::vector<std::thread> threads;
  bool failed = false;
  std::vector<char> ok(workers, 1);
  for (std::size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      for (std::size_t i = w; i < paths.size(); i += workers) if (!each(paths[i])) ok[w] = 0;
    });
  }
  for (auto& t : threads) t.join();
  for (char c : ok) failed |= c == 0;
  if (failed) {
    std::fprintf(stderr, "small files: a pass failed\n");
    std::exit(1);
  }
  const Held after = held_now();
  return Many{status_kib("VmHWM") - base, Held{after.mib - before.mib, after.free_mib - before.free_mib}};
}

// The small-file figures: 20,000 files of 4 KiB on 8 threads.
void small_files(const drive::testing::TempDir& dir) {
  constexpr std::size_t kFiles = 20'000, kSize = 4096, kWorkers = 8;
  std::vector<std::string> paths;
  const std::vector<char> bytes(kSize, 'x');
  for (std::size_t i = 0; i < kFiles; ++i) {
    paths.push_back((dir / ("small-" + std::to_string(i))).string());
    std::ofstream(paths.back(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const Many chunked = over_files(paths, kWorkers, [](const std::string& p) { return drive::chunker::chunk_file(p).ok(); });
  // The same reads into a buffer of three maximum blocks per file.
  const Many big = over_files(paths, kWorkers, [](const std::string& p) {
    const std::size_t cap = 3 * drive::chunker::kMaxBlockSize;
    std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[cap]);
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t got = ::read(fd, buf.get(), cap);
    ::close(fd);
    return got == static_cast<ssize_t>(kSize);
  });
  std::printf("small files: %zu of %zu KiB on %zu threads\n", kFiles, kSize / 1024, kWorkers);
  std::printf("%-34s %10s %14s %10s\n", "pass", "peak MiB", "held MiB", "free MiB");
  const auto row = [](const char* name, const Many& m) {
    std::printf("%-34s %10.1f %14.1f %10.1f\n", name, static_cast<double>(m.peak_kib) / 1024, m.held.mib,
                m.held.free_mib);
  };
  row("chunk_file", chunked);
  row("same reads, 12 MiB buffer per file", big);
}

int print_json(const char* path) {
  auto chunked = drive::chunker::chunk_file(path);
  if (!chunked) {
    std::fprintf(stderr, "%s\n", chunked.error().to_string().c_str());
    return 1;
  }
  auto text = drive::json::write(*chunked);
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().to_string().c_str());
    return 1;
  }
  std::printf("%s\n", text->c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[2], "--json") == 0) return print_json(argv[1]);

  std::size_t mib = 1024;
  if (const char* env = std::getenv("CHUNKER_BENCH_MIB")) mib = std::strtoul(env, nullptr, 10);
  if (argc == 3 && std::strcmp(argv[1], "--mib") == 0) mib = std::strtoul(argv[2], nullptr, 10);
  if (mib == 0) {
    std::fprintf(stderr, "usage: chunker_bench [--mib N] | chunker_bench <path> --json\n");
    return 2;
  }
  const std::size_t bytes = mib << 20;

  drive::testing::TempDir dir;
  const std::string path = (dir / "random.bin").string();
  if (!write_random_file(path, bytes)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  read_loop(path, [](const std::uint8_t*, std::size_t) {});  // into the page cache

  // Rounds of the three passes, the order turning each round, so that a
  // busy spell of the machine falls on all of them alike.
  const int rounds = 7;
  std::vector<double> read_s, blake3_s, chunk_s, ratios;
  long chunk_peak = 0;
  std::size_t blocks = 0;
  const std::function<bool()> passes[3] = {
      [&] { return read_loop(path, [](const std::uint8_t*, std::size_t) {}); },
      [&] { return blake3_pass(path); },
      [&] {
        auto r = drive::chunker::chunk_file(path);
        if (r) blocks = r->blocks.size();
        return r.ok();
      },
  };
  for (int round = 0; round < rounds; ++round) {
    Run runs[3];
    for (int k = 0; k < 3; ++k) {
      const int which = (round + k) % 3;
      runs[which] = measure(passes[which]);
    }
    read_s.push_back(runs[0].seconds);
    blake3_s.push_back(runs[1].seconds);
    chunk_s.push_back(runs[2].seconds);
    ratios.push_back(runs[2].seconds / runs[1].seconds);
    chunk_peak = std::max(chunk_peak, runs[2].peak_kib);
  }

  const double mb = static_cast<double>(bytes) / 1e6;
  std::printf("file: %zu MiB pseudo-random, page cache, %d interleaved rounds, medians; %zu blocks\n", mib, rounds,
              blocks);
  std::printf("%-26s %8s %8s\n", "pass", "s", "MB/s");
  std::printf("%-26s %8.3f %8.0f\n", "read loop (4 MiB)", median(read_s), mb / median(read_s));
  std::printf("%-26s %8.3f %8.0f\n", "BLAKE3 C, 1 thread (anchor)", median(blake3_s), mb / median(blake3_s));
  std::printf("%-26s %8.3f %8.0f\n", "chunk_file", median(chunk_s), mb / median(chunk_s));
  const double ratio = median(ratios);
  std::printf("chunk_file time / BLAKE3 pass: %.2fx (target <= 2.0x; anchor %.3f s) %s\n", ratio, median(blake3_s),
              ratio <= 2.0 ? "met" : "MISSED");
  const double mem = static_cast<double>(chunk_peak) / 1024;
  std::printf("chunk_file peak memory: %.1f MiB over baseline (target <= 16 MiB extra) %s\n", mem,
              mem <= 16 ? "met" : "MISSED");
  small_files(dir);
  return 0;
}
