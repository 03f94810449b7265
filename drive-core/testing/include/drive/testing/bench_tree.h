// The sync benchmark's test tree: files of mixed sizes (log-uniform, scaled
// to an exact total) under one top folder, each filled from its own seeded
// generator so that no two files share a block; plus listings and a byte
// comparison of two trees. Files are dated an hour back, so that the first
// scan takes every one at once. Single-threaded; failures are reported as
// false or as an empty result with a message on stderr.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drive/disk/names.h"

namespace drive::bench {

// Relative path (generic form) -> size in bytes.
using FileSizes = std::map<std::string, std::uint64_t>;

class SplitMix {
 public:
  explicit SplitMix(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // In [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

 private:
  std::uint64_t state_;
};

// `files` sizes between about 1 KiB and 16 MiB before scaling, summing to
// exactly `total` (each at least one byte; total >= files).
inline std::vector<std::uint64_t> mixed_sizes(std::size_t files, std::uint64_t total, std::uint64_t seed) {
  SplitMix rng(seed);
  std::vector<double> raw(files);
  double sum = 0;
  for (auto& r : raw) {
    r = std::exp2(10.0 + 14.0 * rng.unit());
    sum += r;
  }
  const double spare = static_cast<double>(total - files);
  std::vector<std::uint64_t> sizes(files);
  std::uint64_t placed = 0;
  for (std::size_t i = 0; i < files; ++i) {
    sizes[i] = 1 + static_cast<std::uint64_t>(std::floor(raw[i] / sum * spare));
    placed += sizes[i];
  }
  std::size_t largest = 0;
  for (std::size_t i = 1; i < files; ++i) {
    if (sizes[i] > sizes[largest]) largest = i;
  }
  if (files != 0) sizes[largest] += total - placed;
  return sizes;
}

// "tree/gNN/hNN/fNNNNN.bin": 25 files per folder, 4 folders per group.
inline std::string tree_path(const std::string& top, std::size_t i) {
  char name[64];
  std::snprintf(name, sizeof name, "g%02zu/h%02zu/f%05zu.bin", i / 100, (i / 25) % 4, i);
  return top + "/" + name;
}

inline bool write_random(const std::filesystem::path& path, std::uint64_t bytes, std::uint64_t seed) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  SplitMix rng(seed);
  std::vector<std::uint64_t> buf((1 << 20) / sizeof(std::uint64_t));
  bool ok = true;
  for (std::uint64_t done = 0; ok && done < bytes;) {
    for (auto& v : buf) v = rng.next();
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes - done, buf.size() * sizeof(std::uint64_t)));
    ok = ::write(fd, buf.data(), n) == static_cast<ssize_t>(n);
    done += n;
  }
  const timespec past[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(std::time(nullptr) - 3600), 0}};
  ok = ok && ::futimens(fd, past) == 0;
  return ::close(fd) == 0 && ok;
}

// Writes the files under `root`; the map of what was written.
inline FileSizes make_tree(const std::filesystem::path& root, const std::string& top,
                           const std::vector<std::uint64_t>& sizes, std::uint64_t seed) {
  FileSizes made;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::string rel = tree_path(top, i);
    const auto path = root / rel;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec || !write_random(path, sizes[i], seed ^ (0x5851f42d4c957f2dULL * (i + 1)))) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return {};
    }
    made[rel] = sizes[i];
  }
  return made;
}

// `files` small files "{top}/pNNNN/dNNNNNNN/fNNNNNNN.bin", `per_folder` to
// a folder and kFoldersPerGroup folders to a group, as a drive spreads its
// files over nested folders (100,000 files at 10 a folder make 100 groups
// of 100 folders, not 10,000 folders side by side); of sizes from 0 to
// `largest` bytes. The map of what was written, empty (with a line on
// stderr) when a file could not be.
inline constexpr std::size_t kFoldersPerGroup = 100;

inline FileSizes small_tree(const std::filesystem::path& root, const std::string& top, std::size_t files,
                            std::size_t per_folder, std::uint64_t largest, std::uint64_t seed) {
  FileSizes made;
  SplitMix rng(seed);
  for (std::size_t i = 0; i < files; ++i) {
    char rel[96];
    const std::size_t folder = i / per_folder;
    std::snprintf(rel, sizeof rel, "%s/p%04zu/d%07zu/f%07zu.bin", top.c_str(), folder / kFoldersPerGroup, folder, i);
    const auto path = root / rel;
    const std::uint64_t size = rng.next() % (largest + 1);
    std::error_code ec;
    if (i % per_folder == 0) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec || !write_random(path, size, seed ^ (0x5851f42d4c957f2dULL * (i + 1)))) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return {};
    }
    made[rel] = size;
  }
  return made;
}

// Regular files below `root`, engine temporaries left out.
inline FileSizes list_files(const std::filesystem::path& root) {
  FileSizes out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != std::filesystem::end(it);
       it.increment(ec)) {
    if (it->path().filename().string().rfind(disk::kTempPrefix, 0) == 0) continue;
    if (it->is_regular_file(ec)) {
      out[std::filesystem::relative(it->path(), root).generic_string()] = it->file_size(ec);
    }
  }
  return out;
}

// The listing with the leading folder `from` of every path replaced by `to`.
inline FileSizes moved(const FileSizes& files, const std::string& from, const std::string& to) {
  FileSizes out;
  for (const auto& [path, size] : files) {
    out[path.rfind(from + "/", 0) == 0 ? to + path.substr(from.size()) : path] = size;
  }
  return out;
}

inline bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  for (;;) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount()) return false;
    if (!std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
    if (fa.gcount() == 0) return true;
  }
}

// The first file of `files` whose bytes differ between the two roots, or
// nothing when all agree.
inline std::optional<std::string> first_difference(const FileSizes& files, const std::filesystem::path& a,
                                                   const std::filesystem::path& b) {
  for (const auto& [path, size] : files) {
    if (!same_bytes(a / path, b / path)) return path;
  }
  return std::nullopt;
}

}  // namespace drive::bench
