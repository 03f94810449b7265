#include "drive/chunker/chunker.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "drive/chunker/gear.h"
#include "drive/core/json.h"
#include "drive/testing/fs_faults.h"
#include "drive/testing/temp_dir.h"
#include "stripe_search.h"

namespace drive::chunker {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937_64 rng(seed);
  Bytes out(n);
  for (std::size_t i = 0; i < n; i += 8) {
    const std::uint64_t v = rng();
    for (std::size_t k = 0; k < 8 && i + k < n; ++k) out[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  return out;
}

// Hands out `data` in pieces of at most `step` bytes per call.
Reader memory_reader(const Bytes& data, std::size_t step, std::size_t* calls = nullptr) {
  auto pos = std::make_shared<std::size_t>(0);
  return [&data, step, pos, calls](std::span<std::byte> into) -> Result<std::size_t> {
    if (calls) ++*calls;
    const std::size_t n = std::min({into.size(), step, data.size() - *pos});
    std::copy_n(data.data() + *pos, n, reinterpret_cast<std::uint8_t*>(into.data()));
    *pos += n;
    return n;
  };
}

// The cut rule one byte at a time, exactly as written down, as the oracle for
// the two-bytes-per-step loop.
std::vector<std::size_t> oracle_block_sizes(const Bytes& data, std::size_t min, std::size_t avg, std::size_t max) {
  const auto bits = static_cast<std::size_t>(std::lround(std::log2(static_cast<double>(avg))));
  const std::uint64_t mask_s = MASKS[bits + 1];
  const std::uint64_t mask_l = MASKS[bits - 1];
  std::vector<std::size_t> sizes;
  for (std::size_t offset = 0; offset < data.size();) {
    const std::uint8_t* w = data.data() + offset;
    const std::size_t len = std::min(data.size() - offset, max);
    std::size_t cut = len;
    if (len > min) {
      const std::size_t center = std::min(len, avg);
      const std::size_t limit = std::min(len, max);
      cut = limit;
      std::uint64_t h = 0;
      for (std::size_t p = 2 * (min / 2); p + 1 <= 2 * (limit / 2); ++p) {
        h = (h << 1) + GEAR[w[p]];
        const std::uint64_t mask = p < 2 * (center / 2) ? mask_s : mask_l;
        if ((h & mask) == 0) {
          cut = p;
          break;
        }
      }
    }
    sizes.push_back(cut);
    offset += cut;
  }
  return sizes;
}

ContentHash blake3(const std::uint8_t* p, std::size_t n) {
  Hasher h;
  h.update(p, n);
  return h.finalize();
}

// Offsets contiguous from 0, sizes adding up, every digest BLAKE3 of its bytes.
void expect_consistent(const ChunkedFile& file, const Bytes& data) {
  ASSERT_EQ(file.size, data.size());
  EXPECT_EQ(file.content_hash, blake3(data.data(), data.size()));
  std::uint64_t offset = 0;
  for (const BlockRef& b : file.blocks) {
    ASSERT_EQ(b.offset, offset);
    ASSERT_GE(b.size, 1u);
    ASSERT_LE(offset + b.size, data.size());
    EXPECT_EQ(b.hash, blake3(data.data() + offset, b.size)) << "block at " << offset;
    offset += b.size;
  }
  EXPECT_EQ(offset, data.size());
}

std::vector<std::size_t> sizes_of(const ChunkedFile& file) {
  std::vector<std::size_t> out;
  for (const BlockRef& b : file.blocks) out.push_back(b.size);
  return out;
}

void write_file(const std::filesystem::path& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

TEST(ChunkerTables, GearIsMd5OfRepeatedBytesAndMasksHaveTheirBitCounts) {
  for (unsigned b = 0; b < 256; ++b) {
    unsigned char block[64];
    std::fill(std::begin(block), std::end(block), static_cast<unsigned char>(b));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    ASSERT_EQ(EVP_Digest(block, sizeof block, digest, &len, EVP_md5(), nullptr), 1);
    std::uint64_t expected = 0;
    for (int i = 0; i < 8; ++i) expected = (expected << 8) | digest[i];
    EXPECT_EQ(GEAR[b], expected) << "byte " << b;
    EXPECT_EQ(GEAR_LS[b], expected << 1) << "byte " << b;
  }
  EXPECT_EQ(GEAR[0], 0x3b5d3c7d207e37dcULL);
  EXPECT_EQ(GEAR[1], 0x784d68ba91123086ULL);
  EXPECT_EQ(GEAR[255], 0xaabd2b2a451504e1ULL);
  for (std::size_t n = 0; n < MASKS.size(); ++n) {
    EXPECT_EQ(std::popcount(MASKS[n]), n < 5 ? 0 : static_cast<int>(n)) << "mask " << n;
    EXPECT_EQ(MASKS[n] >> 63, 0u) << "mask " << n;  // the two-byte step relies on it
  }
}

struct Sizes {
  std::size_t min, avg, max, data;
};

TEST(Chunker, CutsWhereTheOneByteRuleCuts) {
  const Sizes cases[] = {
      {64, 256, 1024, 300'000},       // many short blocks, both masks in play
      {63, 200, 1001, 200'000},       // odd sizes: the last odd byte is never tested
      {2, 3, 4, 20'000},              // smallest accepted sizes
      {1000, 4096, 5000, 400'000},    // max close to avg: many blocks cut at max
      {8192, 65536, 262144, 4 << 20}, // long searches, cuts inside and between lane groups
      {2, 8192, 1 << 20, 8 << 20},    // many cuts just past where a lane group begins
      {kMinBlockSize, kAvgBlockSize, kMaxBlockSize, 9 << 20},
  };
  std::uint32_t seed = 1;
  for (const Sizes& s : cases) {
    SCOPED_TRACE(::testing::Message() << "min " << s.min << " avg " << s.avg << " max " << s.max);
    const Bytes data = random_bytes(s.data, seed++);
    auto chunked = chunk_reader_with(memory_reader(data, data.size()), s.min, s.avg, s.max);
    ASSERT_TRUE(chunked.ok()) << chunked.error();
    expect_consistent(*chunked, data);
    const auto sizes = sizes_of(*chunked);
    EXPECT_EQ(sizes, oracle_block_sizes(data, s.min, s.avg, s.max));
    // Mask cuts happened, not only forced cuts at max.
    EXPECT_GT(std::count_if(sizes.begin(), sizes.end() - 1, [&](std::size_t n) { return n < s.max; }), 1);
  }
}

TEST(Chunker, BlocksDoNotDependOnHowTheInputIsRead) {
  // One-byte reads cost a call per byte, so they run on smaller sizes; the
  // middle case still slides its window through the buffer many times.
  const struct {
    Sizes sizes;
    std::size_t step;
  } cases[] = {
      {{64, 256, 1024, 300'000}, 1},
      {{8192, 65536, 262144, 1 << 20}, 1},
      {{8192, 65536, 262144, 1 << 20}, 8191},
      {{kMinBlockSize, kAvgBlockSize, kMaxBlockSize, 6 << 20}, 4097},
  };
  std::uint32_t seed = 11;
  for (const auto& c : cases) {
    const Sizes& s = c.sizes;
    SCOPED_TRACE(::testing::Message() << "max " << s.max << " step " << c.step);
    const Bytes data = random_bytes(s.data, seed++);
    auto whole = chunk_reader_with(memory_reader(data, data.size()), s.min, s.avg, s.max);
    auto stepwise = chunk_reader_with(memory_reader(data, c.step), s.min, s.avg, s.max);
    ASSERT_TRUE(whole.ok() && stepwise.ok());
    EXPECT_EQ(*stepwise, *whole);
    EXPECT_GT(whole->blocks.size(), 2u);
  }

  const Bytes data = random_bytes(6 << 20, 5);
  drive::testing::TempDir dir;
  write_file(dir / "f", data);
  auto from_file = chunk_file(dir / "f");
  ASSERT_TRUE(from_file.ok()) << from_file.error();
  expect_consistent(*from_file, data);
  EXPECT_EQ(sizes_of(*from_file), oracle_block_sizes(data, kMinBlockSize, kAvgBlockSize, kMaxBlockSize));
}

// The gear hash at `p` of `w`, started at `origin` (h = 0 before it); only
// the last 64 bytes count.
std::uint64_t gear_at(const Bytes& w, std::size_t origin, std::size_t p) {
  std::uint64_t h = 0;
  for (std::size_t i = std::max(origin, p >= 63 ? p - 63 : 0); i <= p; ++i) h = (h << 1) + GEAR[w[i]];
  return h;
}

// Sets the three bytes up to `p` so that the hash at p from `origin` meets
// `mask`; false when no three bytes do.
bool plant_match(Bytes& w, std::size_t origin, std::size_t p, std::uint64_t mask) {
  for (std::uint32_t v = 0; v < (1u << 24); ++v) {
    w[p - 2] = static_cast<std::uint8_t>(v);
    w[p - 1] = static_cast<std::uint8_t>(v >> 8);
    w[p] = static_cast<std::uint8_t>(v >> 16);
    if ((gear_at(w, origin, p) & mask) == 0) return true;
  }
  return false;
}

TEST(Chunker, LongFilesCutWhereTheBlockHashFromItsStartCuts) {
  // A block's first 64 searched positions hash only the bytes from where its
  // search starts, not the 64 before. Planted at the third block's start: a
  // match of that hash alone, then a match of the longer hash alone.
  const std::uint64_t strict = MASKS[21];
  for (const bool block_hash : {true, false}) {
    SCOPED_TRACE(block_hash ? "match from the block's start" : "match of the longer hash");
    Bytes data = random_bytes(14 << 20, block_hash ? 21 : 22);
    const auto sizes = oracle_block_sizes(data, kMinBlockSize, kAvgBlockSize, kMaxBlockSize);
    ASSERT_GT(sizes.size(), 3u);
    const std::size_t origin = sizes[0] + sizes[1] + kMinBlockSize;
    const std::size_t p = origin + (block_hash ? 2 : 40);
    ASSERT_TRUE(plant_match(data, block_hash ? origin : 0, p, strict));
    ASSERT_NE((gear_at(data, origin, p) & strict) == 0, (gear_at(data, 0, p) & strict) == 0);

    drive::testing::TempDir dir;
    write_file(dir / "f", data);
    auto chunked = chunk_file(dir / "f");
    ASSERT_TRUE(chunked.ok()) << chunked.error();
    expect_consistent(*chunked, data);
    const auto expected = oracle_block_sizes(data, kMinBlockSize, kAvgBlockSize, kMaxBlockSize);
    EXPECT_EQ(expected[2] == p - origin + kMinBlockSize, block_hash);
    EXPECT_EQ(sizes_of(*chunked), expected);
  }
}

// Sets the three bytes up to `p` so that the hash at p from `origin`
// (origin <= p - 2) meets `cut` but not `miss`; false when no three bytes do.
bool plant(Bytes& w, std::size_t origin, std::size_t p, std::uint64_t cut, std::uint64_t miss = 0) {
  const std::uint64_t before = p - 2 > origin ? gear_at(w, origin, p - 3) << 3 : 0;
  for (std::uint32_t v = 0; v < (1u << 24); ++v) {
    const auto a = static_cast<std::uint8_t>(v), b = static_cast<std::uint8_t>(v >> 8),
               c = static_cast<std::uint8_t>(v >> 16);
    const std::uint64_t h = before + (GEAR[a] << 2) + (GEAR[b] << 1) + GEAR[c];
    if ((h & cut) == 0 && (miss == 0 || (h & miss) != 0)) {
      w[p - 2] = a;
      w[p - 1] = b;
      w[p] = c;
      return true;
    }
  }
  return false;
}

// The planned block sizes are the one-byte rule's, and chunk_file and
// reads in one or many calls all cut there, with the desktop's sizes.
void expect_planned_blocks(const Bytes& data, const std::vector<std::size_t>& expected) {
  ASSERT_EQ(oracle_block_sizes(data, kMinBlockSize, kAvgBlockSize, kMaxBlockSize), expected);
  drive::testing::TempDir dir;
  write_file(dir / "f", data);
  auto from_file = chunk_file(dir / "f");
  ASSERT_TRUE(from_file.ok()) << from_file.error();
  expect_consistent(*from_file, data);
  EXPECT_EQ(sizes_of(*from_file), expected);
  for (const std::size_t step : {data.size(), std::size_t{65'537}}) {
    auto read = chunk_reader_with(memory_reader(data, step), kMinBlockSize, kAvgBlockSize, kMaxBlockSize);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, *from_file) << "reads of " << step;
  }
}

TEST(Chunker, CutsAtTheEdgesOfTheSearch) {
  // On zeros (which never match) every block's end is planted: the earliest
  // cut three bytes past the minimum, the last strict position, the first
  // loose one after a loose match that must not cut, the last position
  // tested, none (a block of the maximum), and a last block of odd length
  // whose untested final byte matches, or whose last tested one does.
  constexpr std::size_t min = kMinBlockSize, avg = kAvgBlockSize, max = kMaxBlockSize;
  const std::uint64_t strict = MASKS[21], loose = MASKS[19];
  for (const bool last_tested : {false, true}) {
    SCOPED_TRACE(last_tested ? "match at the last tested byte" : "match at the untested last byte");
    const std::size_t tail = min + 1001;  // odd: its last byte is never tested
    const std::vector<std::size_t> planned = {min + 2, avg - 1, avg, max - 1, max, tail};
    std::size_t total = 0;
    for (std::size_t n : planned) total += n;
    Bytes data(total, 0);
    std::size_t b = 0;
    ASSERT_TRUE(plant(data, b + min, b + min + 2, strict));
    b += planned[0];
    ASSERT_TRUE(plant(data, b + min, b + avg - 1, strict));
    b += planned[1];
    ASSERT_TRUE(plant(data, b + min, b + avg - 3, loose, strict));  // loose before the switch: no cut
    ASSERT_TRUE(plant(data, b + min, b + avg, loose, strict));
    b += planned[2];
    ASSERT_TRUE(plant(data, b + min, b + max - 1, loose));
    b += planned[3] + planned[4];
    // Shorter than the average: all strict.
    ASSERT_TRUE(plant(data, b + min, b + (last_tested ? tail - 2 : tail - 1), strict));

    std::vector<std::size_t> expected = planned;
    if (last_tested) {
      expected.back() = tail - 2;
      expected.push_back(2);
    }
    expect_planned_blocks(data, expected);
  }
}

TEST(Chunker, CutsAroundTheEdgesOfTheSearchedStripes) {
  // A long file is searched in stripes, each hashed from the 64 bytes before
  // it. On zeros every block's end is planted around the stripe edges
  // E = k * kStripe: a cut exactly at E, at E - 1, at E + 1 and E + 62
  // (whose hash reaches back over E), a match in a block's skipped first
  // minimum that crosses E and must not cut, a block whose exactly hashed
  // first positions cross E with a match of the longer hash there that must
  // not cut and a cut at the first position the stripes answer, and a file
  // ending inside its last stripe after a cut there.
  constexpr std::size_t min = kMinBlockSize, max = kMaxBlockSize;
  constexpr std::size_t S = StripeSearch::kStripe;
  const std::uint64_t strict = MASKS[21], loose = MASKS[19];
  for (const bool last_tested : {false, true}) {
    SCOPED_TRACE(last_tested ? "last byte tested" : "last byte untested");
    const std::size_t tail = min + 1001;  // odd: its last byte is never tested
    const std::size_t ends[] = {S, 2 * S - 1, 3 * S + 1, 4 * S + 62, 5 * S - 1000, 5 * S - 1000 + min + 2,
                                6 * S - min - 10, 6 * S + 54, 7 * S + 300'000};
    Bytes data(ends[8] + tail, 0);
    ASSERT_GT(data.size(), max);
    ASSERT_TRUE(plant(data, 0, S, loose));
    ASSERT_TRUE(plant(data, 0, 2 * S - 1, strict));
    ASSERT_TRUE(plant(data, 0, 3 * S + 1, loose));
    ASSERT_TRUE(plant(data, 0, 4 * S + 62, loose));
    ASSERT_TRUE(plant(data, 0, 5 * S - 1000, strict));
    ASSERT_TRUE(plant(data, 0, 5 * S + 10, strict));  // skipped
    ASSERT_TRUE(plant(data, ends[4] + min, ends[5], strict));
    ASSERT_TRUE(plant(data, 0, ends[6], strict));
    // Only the hash from 64 bytes back meets the mask at E + 2.
    ASSERT_TRUE(plant(data, 0, 6 * S + 2, strict, 0));
    ASSERT_NE(gear_at(data, ends[6] + min, 6 * S + 2) & strict, 0u);
    ASSERT_TRUE(plant(data, ends[6] + min, ends[7], strict));
    ASSERT_TRUE(plant(data, ends[7] + min, ends[8], loose));
    ASSERT_TRUE(plant(data, ends[8] + min, ends[8] + (last_tested ? tail - 2 : tail - 1), strict));

    std::vector<std::size_t> expected;
    std::size_t at = 0;
    for (const std::size_t e : ends) {
      expected.push_back(e - at);
      at = e;
    }
    expected.push_back(last_tested ? tail - 2 : tail);
    if (last_tested) expected.push_back(2);
    expect_planned_blocks(data, expected);
  }
}

TEST(Chunker, LongFileWithBlocksLongerThanTheSearchRunsAhead) {
  // The cut search runs a bounded number of stripes ahead of the cuts; a
  // maximum block longer than that must still be searched to its end.
  // On zeros, a cut planted 66 stripes into the first block.
  constexpr std::size_t S = StripeSearch::kStripe;
  constexpr std::size_t min = 1 << 20, avg = 16 << 20, max = 68 * S;
  Bytes data(max + 5, 0);
  ASSERT_TRUE(plant(data, 0, 66 * S + 7, MASKS[23]));
  drive::testing::TempDir dir;
  write_file(dir / "f", data);
  int fd = ::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto from_file = chunk_open_file(fd, min, avg, max);
  ::close(fd);
  ASSERT_TRUE(from_file.ok()) << from_file.error();
  expect_consistent(*from_file, data);
  const std::vector<std::size_t> expected = {66 * S + 7, 2 * S - 2};
  ASSERT_EQ(oracle_block_sizes(data, min, avg, max), expected);
  EXPECT_EQ(sizes_of(*from_file), expected);
}

TEST(Chunker, FileSizesAroundTheBufferAndBlockLimits) {
  // Each size through the file and through one-byte-ish reads: where the
  // read buffer grows, one block, one maximum block, just past it.
  const Bytes random = random_bytes(2 * kMaxBlockSize + 2, 8);
  const std::size_t sizes[] = {1,
                               2,
                               (64 << 10) - 1,
                               64 << 10,
                               (64 << 10) + 1,
                               kMinBlockSize + 1,
                               kMaxBlockSize - 1,
                               kMaxBlockSize,
                               kMaxBlockSize + 1,
                               kMaxBlockSize + 2,
                               2 * kMaxBlockSize + 1};
  drive::testing::TempDir dir;
  for (const std::size_t n : sizes) {
    SCOPED_TRACE(::testing::Message() << n << " bytes");
    const Bytes data(random.begin(), random.begin() + static_cast<std::ptrdiff_t>(n));
    write_file(dir / "f", data);
    auto from_file = chunk_file(dir / "f");
    ASSERT_TRUE(from_file.ok()) << from_file.error();
    expect_consistent(*from_file, data);
    EXPECT_EQ(sizes_of(*from_file), oracle_block_sizes(data, kMinBlockSize, kAvgBlockSize, kMaxBlockSize));
    auto read = chunk_reader_with(memory_reader(data, 4097), kMinBlockSize, kAvgBlockSize, kMaxBlockSize);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, *from_file);
  }
}

TEST(Chunker, SmallAndDegenerateFiles) {
  drive::testing::TempDir dir;

  write_file(dir / "empty", {});
  auto empty = chunk_file(dir / "empty");
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(empty->content_hash.to_hex(), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
  EXPECT_EQ(empty->size, 0u);
  EXPECT_TRUE(empty->blocks.empty());

  // Up to the minimum size a file is one block.
  const Bytes random = random_bytes(kMinBlockSize, 3);
  for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{4097}, kMinBlockSize - 1, kMinBlockSize}) {
    const Bytes data(random.begin(), random.begin() + static_cast<std::ptrdiff_t>(n));
    write_file(dir / "small", data);
    auto one = chunk_file(dir / "small");
    ASSERT_TRUE(one.ok()) << one.error();
    ASSERT_EQ(one->blocks.size(), 1u) << n;
    EXPECT_EQ(one->blocks[0], (BlockRef{one->content_hash, 0, static_cast<std::uint32_t>(n)}));
    expect_consistent(*one, data);
  }

  // Zeros never match a mask: blocks of exactly the maximum, then the rest.
  const Bytes zeros(kMaxBlockSize + 1, 0);
  write_file(dir / "zeros", zeros);
  auto z = chunk_file(dir / "zeros");
  ASSERT_TRUE(z.ok()) << z.error();
  ASSERT_EQ(z->blocks.size(), 2u);
  EXPECT_EQ(z->blocks[0].offset, 0u);
  EXPECT_EQ(z->blocks[0].size, kMaxBlockSize);
  EXPECT_EQ(z->blocks[1].offset, kMaxBlockSize);
  EXPECT_EQ(z->blocks[1].size, 1u);
  expect_consistent(*z, zeros);
}

TEST(Chunker, RefusesBadSizesWithoutReading) {
  const Sizes cases[] = {
      {0, 4, 8, 0},           {1, 4, 8, 0},         {4, 4, 8, 0},  {4, 8, 8, 0}, {9, 8, 16, 0},
      {2, 3, 2, 0},           {2, 1u << 25, 1u << 26, 0},  // round(log2(avg)) = 25
      {2, 23'726'567, 1u << 26, 0},                        // just above 2^24.5
      {2, 8, std::size_t{1} << 32, 0},                     // max beyond a 32-bit block size
  };
  const Bytes data(100, 1);
  for (const Sizes& s : cases) {
    std::size_t calls = 0;
    auto r = chunk_reader_with(memory_reader(data, 100, &calls), s.min, s.avg, s.max);
    ASSERT_FALSE(r.ok()) << s.min << " " << s.avg << " " << s.max;
    EXPECT_TRUE(r.error().is(ErrorKind::Chunking)) << r.error();
    EXPECT_EQ(calls, 0u);
  }
  // The edges that are still fine.
  EXPECT_TRUE(chunk_reader_with(memory_reader(data, 100), 2, 23'726'566, 1u << 26).ok());
  EXPECT_TRUE(chunk_reader_with(memory_reader(data, 100), 2, 3, 4).ok());
}

TEST(Chunker, ReportsReadFailures) {
  auto missing = chunk_file(std::filesystem::path("/nonexistent-dir-for-chunker/file"));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is(ErrorKind::Io));
  EXPECT_EQ(missing.error().io_code(), ENOENT);

  drive::testing::TempDir dir;
  auto directory = chunk_file(dir.path());
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error().io_code(), EISDIR);

  // Neither a FIFO nor an endless device is read: both fail at once, where
  // a plain open would block on the FIFO and reading /dev/zero never ends.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  for (const auto& p : {dir.path() / "fifo", std::filesystem::path("/dev/zero")}) {
    auto other = chunk_file(p);
    ASSERT_FALSE(other.ok()) << p;
    EXPECT_EQ(other.error().to_string(), "io: not a regular file") << p;
  }

  // A failure part way drops what was found so far, also while helper
  // threads are hashing earlier blocks.
  for (const Sizes& sz : {Sizes{64, 256, 1024, 3000}, Sizes{kMinBlockSize, kAvgBlockSize, kMaxBlockSize, 9 << 20}}) {
    std::size_t given = 0;
    const Reader failing = [&given, limit = sz.data](std::span<std::byte> into) -> Result<std::size_t> {
      if (given >= limit) return Error::io(EIO, "Input/output error (os error 5)");
      const std::size_t n = std::min<std::size_t>(into.size(), 1000);
      std::fill_n(into.data(), n, std::byte{0});
      given += n;
      return n;
    };
    auto r = chunk_reader_with(failing, sz.min, sz.avg, sz.max);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), Error::io(EIO, "Input/output error (os error 5)"));
  }

  const Reader overflowing = [](std::span<std::byte> into) -> Result<std::size_t> { return into.size() + 1; };
  auto o = chunk_reader_with(overflowing, 64, 256, 1024);
  ASSERT_FALSE(o.ok());
  EXPECT_TRUE(o.error().is(ErrorKind::Chunking));
}

TEST(Chunker, LongFileReadsThatFailOrEndEarly) {
  // A long file is read on several threads: a failure in any of them ends
  // the call with that failure, and a read that finds the file shorter
  // than it was chunks it again in one pass.
  const Bytes data = random_bytes(9 << 20, 31);
  drive::testing::TempDir dir;
  write_file(dir / "f", data);
  const auto expected = oracle_block_sizes(data, kMinBlockSize, kAvgBlockSize, kMaxBlockSize);
  for (const std::uint64_t from : {std::uint64_t{0}, std::uint64_t{5} << 20, data.size() - 1}) {
    SCOPED_TRACE(::testing::Message() << "reads past " << from);
    drive::testing::FsFaultsGuard guard;
    drive::testing::FsFaults::fail_pread_from(from, EIO);
    auto failed = chunk_file(dir / "f");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().io_code(), EIO) << failed.error();

    drive::testing::FsFaults::fail_pread_from(from, 0);
    auto again = chunk_file(dir / "f");
    ASSERT_TRUE(again.ok()) << again.error();
    expect_consistent(*again, data);
    EXPECT_EQ(sizes_of(*again), expected);
  }
}

TEST(ChunkedFileJson, CompactWithMembersInOrderAndReadsBack) {
  const ContentHash a = ContentHash::of("a");
  const ContentHash b = ContentHash::of("b");
  const ChunkedFile file{ContentHash::of("ab"), 5'000'000'000ULL, {{a, 0, 4194304}, {b, 4194304, 7}}};
  auto text = json::write(file);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "{\"contentHash\":\"" + file.content_hash.to_hex() + "\",\"size\":5000000000,\"blocks\":[" +
                       "{\"hash\":\"" + a.to_hex() + "\",\"offset\":0,\"size\":4194304}," +
                       "{\"hash\":\"" + b.to_hex() + "\",\"offset\":4194304,\"size\":7}]}");
  auto back = json::read<ChunkedFile>(*text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, file);

  EXPECT_EQ(*json::write(ChunkedFile{a, 0, {}}), "{\"contentHash\":\"" + a.to_hex() + "\",\"size\":0,\"blocks\":[]}");
  EXPECT_FALSE(json::read<ChunkedFile>("{\"contentHash\":\"" + a.to_hex() + "\",\"size\":0}").ok());
}

}  // namespace
}  // namespace drive::chunker
