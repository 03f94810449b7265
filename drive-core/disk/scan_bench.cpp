// Rescan of an unchanged drive folder against `find` over the same tree.
//
//   scan_bench [files]     (default 100000 files, 100 per folder)
//
// Prints the best of three runs of each, their ratio (target: within 1.5x of
// find) and the number of file contents the rescan read (target: 0).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "drive/disk/disk_fs.h"
#include "drive/testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// User and system CPU seconds of this process (who = RUSAGE_SELF) or of its
// waited-for children (RUSAGE_CHILDREN).
std::pair<double, double> cpu(int who) {
  rusage u{};
  ::getrusage(who, &u);
  // Microseconds are divided by 1e6 and added as a fraction: 2 s and 500000 us give 2.5.
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return {s(u.ru_utime), s(u.ru_stime)};
}

void make_tree(const std::filesystem::path& root, long files) {
  const long per_folder = 100;
  // Rounds up, so a partly filled last folder still counts: 250 files give (250 + 99) / 100 = 3
  // folders, the last with 50 files.
  const long folders = std::max(1L, (files + per_folder - 1) / per_folder);
  // Dated an hour back, so that the first scan counts every file as settled.
  const timespec past[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(std::time(nullptr) - 3600), 0}};
  long made = 0;
  for (long f = 0; f < folders && made < files; ++f) {
    const auto dir = root / ("folder-" + std::to_string(f));
    std::filesystem::create_directory(dir);
    // `made` runs on across folders and ends both loops at the wanted total, while `i` restarts
    // and names the file within its folder.
    for (long i = 0; i < per_folder && made < files; ++i, ++made) {
      const auto path = dir / ("file-" + std::to_string(i) + ".txt");
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) std::exit(2);
      // The running number makes the contents differ from file to file.
      const std::string content = "content of " + std::to_string(made) + "\n";
      if (::write(fd, content.data(), content.size()) < 0) std::exit(2);
      ::futimens(fd, past);
      ::close(fd);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // atol gives 0 for text that is not a number, and the lower bound turns that or a negative count
  // into one file.
  const long files = argc > 1 ? std::max(1L, std::atol(argv[1])) : 100'000;
  drive::testing::TempDir tmp;
  const auto root = tmp / "drive";
  std::filesystem::create_directory(root);

  auto t = Clock::now();
  make_tree(root, files);
  std::printf("tree: %ld files in %ld folders, made in %.2f s\n", files, std::max(1L, (files + 99) / 100),
              seconds_since(t));

  drive::DiskFs disk(root);
  const drive::NodeId root_id = drive::NodeId::generate();
  t = Clock::now();
  // The empty index forces the scan to read the files; its result is the baseline for the rescans.
  auto first = disk.scan(root_id, {});
  if (!first.ok()) {
    std::fprintf(stderr, "first scan failed: %s\n", first.error().to_string().c_str());
    return 1;
  }
  std::printf("first scan: %.3f s, %llu files read, %zu index entries\n", seconds_since(t),
              static_cast<unsigned long long>(first->hashed), first->index.size());

  // Start values far above a real run, so the first run replaces them.
  double best_scan = 1e9, best_find = 1e9;
  const auto self_before = cpu(RUSAGE_SELF);
  const auto children_before = cpu(RUSAGE_CHILDREN);
  std::uint64_t read = 0;
  // Asks find for size, modification time and inode, the same facts the scan compares, so that it
  // too must look up each file's metadata rather than just list names.
  const std::string find = "find '" + root.string() + "' -printf '%s %T@ %i\\n' > /dev/null";
  for (int run = 0; run < 3; ++run) {
    t = Clock::now();
    // Compared with the first index on each run, so the three runs do the same work.
    auto again = disk.scan(root_id, first->index);
    best_scan = std::min(best_scan, seconds_since(t));
    if (!again.ok()) return 1;
    // Summed over the runs: one file read again each time would show as 3.
    read += again->hashed;

    t = Clock::now();
    // The time includes starting the shell. system waits for it, which is what lets the CPU time
    // show up under RUSAGE_CHILDREN.
    if (std::system(find.c_str()) != 0) return 1;
    best_find = std::min(best_find, seconds_since(t));
  }
  // These differences span the whole loop, so the rescan's CPU figure also holds work outside the
  // timed part, such as freeing each result.
  const auto self_after = cpu(RUSAGE_SELF);
  const auto children_after = cpu(RUSAGE_CHILDREN);
  std::printf("cpu over 3 runs: rescan user %.3f s sys %.3f s; find user %.3f s sys %.3f s\n",
              self_after.first - self_before.first, self_after.second - self_before.second,
              children_after.first - children_before.first, children_after.second - children_before.second);
  std::printf("rescan (unchanged): %.3f s   find -printf: %.3f s   ratio %.2fx (target <= 1.5x)\n", best_scan,
              best_find, best_scan / best_find);
  std::printf("file contents read by the rescans: %llu (target 0)\n", static_cast<unsigned long long>(read));
  return 0;
}
