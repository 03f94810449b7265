/*
 * These tests check the asset packer from two sides: through the table the build linked in as
 * fixture_assets(), and by running the tool as a child process on folders made for one test. The
 * manifest is the common reference, since it lists key, size and digest without going through the
 * blob. The remaining tests call the hashing and script-finding functions directly, so a wrong
 * hash can be told from a wrong table.
 */
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "desktop/testing/process.h"
#include "desktop/testing/scratch.h"
#include "fixture_assets.h"
#include "pack.h"

namespace drive::context {
namespace {

namespace fs = std::filesystem;
using desktop::testing::read_text;
using desktop::testing::write_text;

struct Line {
  std::string key;
  std::uint64_t size;
  std::string sha;
};

// Splitting on tabs is enough because a key with a control character fails the pack, so no key can
// hold a tab or a line break. Reading stops at the first incomplete row, and a size that does not
// start with a number makes std::stoull throw, which fails the test.
std::vector<Line> manifest(const fs::path& file) {
  std::vector<Line> out;
  std::istringstream in(read_text(file));
  std::string key, size, sha;
  while (std::getline(in, key, '\t') && std::getline(in, size, '\t') && std::getline(in, sha)) {
    out.push_back({key, std::stoull(size), sha});
  }
  return out;
}

// Runs the real tool, so callers look at its exit status and error text as the build would.
desktop::testing::Finished pack(const fs::path& dist, const fs::path& out, const std::string& name) {
  return desktop::testing::run({ASSET_PACKER, dist.string(), out.string(), name});
}

TEST(Packer, EveryEntryRoundTripsAgainstTheManifest) {
  const auto lines = manifest(fs::path(FIXTURE_PACK) / "fixture_assets.manifest");
  const AssetTable& table = fixture_assets();
  // The loop indexes both lists with one counter, so a difference in length has to stop the test
  // here.
  ASSERT_EQ(lines.size(), table.entries.size());
  // Without this an empty fixture would pass, because the loop would check nothing.
  ASSERT_FALSE(lines.empty());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].key);
    EXPECT_EQ(table.entries[i].key, lines[i].key);  // the same sorted order
    const auto bytes = table.read(lines[i].key);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), lines[i].size);
    EXPECT_EQ(pack::sha256_hex(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())), lines[i].sha);
    // The leading "/" has to go: joining a path with an absolute one discards the left side, so
    // "/index.html" would be looked up at the root of the file system.
    const std::string on_disk = read_text(fs::path(FIXTURE_DIST) / lines[i].key.substr(1));
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), on_disk);
  }
}

TEST(Packer, TwoPacksAreByteIdentical) {
  desktop::testing::ScratchDir dir;
  ASSERT_EQ(pack(FIXTURE_DIST, dir / "one", "fixture_assets").status, 0);
  ASSERT_EQ(pack(FIXTURE_DIST, dir / "two", "fixture_assets").status, 0);
  for (const char* file : {"fixture_assets.bin", "fixture_assets.S", "fixture_assets_index.cpp", "fixture_assets.h",
                           "fixture_assets.manifest"}) {
    SCOPED_TRACE(file);
    const std::string one = read_text(dir / "one" / file);
    // Two empty texts would compare equal and hide a missing output.
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(one, read_text(dir / "two" / file));
    EXPECT_EQ(one, read_text(fs::path(FIXTURE_PACK) / file));  // and the build's own pack
  }
}

TEST(Packer, SkipsLinksAndKeysBySortedRelativePath) {
  desktop::testing::ScratchDir dir;
  const fs::path dist = dir / "dist";
  fs::create_directories(dist / "b" / "deep");
  write_text(dist / "z.js", "z");
  write_text(dist / "b" / "deep" / "x.txt", "x");
  write_text(dist / "B.css", "B");
  write_text(dir / "outside.txt", "secret");
  fs::create_symlink(dir / "outside.txt", dist / "link.txt");
  // This link points at the folder that contains dist, so a walk that followed it would come back
  // to dist and also pick up outside.txt.
  fs::create_directory_symlink(dir.path(), dist / "dirlink");
  // Opening a FIFO for reading normally blocks until a writer appears, so the packer has to skip
  // it by its type, before any open.
  ASSERT_EQ(::mkfifo((dist / "pipe").c_str(), 0600), 0);

  const auto ran = pack(dist, dir / "out", "t");
  ASSERT_EQ(ran.status, 0) << ran.err;
  const auto lines = manifest(dir / "out" / "t.manifest");
  std::vector<std::string> keys;
  for (const Line& l : lines) keys.push_back(l.key);
  // The order is by byte value, so "B" (0x42) comes before "b" (0x62) whatever the locale says.
  EXPECT_EQ(keys, (std::vector<std::string>{"/B.css", "/b/deep/x.txt", "/z.js"}));
}

TEST(Packer, AMissingFolderFailsThePack) {
  desktop::testing::ScratchDir dir;
  const auto ran = pack(dir / "absent", dir / "out", "t");
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.err.find("no build folder"), std::string::npos);
}

TEST(Packer, HashesScriptsAndInlineScripts) {
  const AssetTable& table = fixture_assets();
  std::vector<std::string> expected;
  for (const AssetEntry& e : table.entries) {
    if (!e.key.ends_with(".js") && !e.key.ends_with(".mjs")) continue;
    const auto bytes = table.read(e.key);
    ASSERT_TRUE(bytes.has_value());
    expected.push_back(pack::hash_source(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
  }
  // The table sorts hashes by their own text, not by the key of the script, so the expected list
  // needs the same order.
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(table.script_hashes.size(), 2u);  // index.js and worker.mjs
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table.script_hashes[i], expected[i]);
    // 8 characters for "'sha256-", 44 for the base64 of 32 bytes and 1 for the closing quote make
    // 53. 32 bytes leave two over after ten groups of three, hence exactly one "=" before the
    // quote.
    EXPECT_EQ(table.script_hashes[i].size(), 53u);
    EXPECT_TRUE(table.script_hashes[i].starts_with("'sha256-"));
    EXPECT_TRUE(table.script_hashes[i].ends_with("='"));
  }

  const std::string page = read_text(fs::path(FIXTURE_DIST) / "index.html");
  // 8 is the length of "<script>", so start is the first character of the script's text. The white
  // space around the text belongs to the hash.
  const auto start = page.find("<script>") + 8;
  const std::string theme = page.substr(start, page.find("</script>") - start);
  const auto hashes = table.page_hashes_of("/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].hash, pack::hash_source(theme));
  EXPECT_TRUE(table.page_hashes_of("/assets/index.js").empty());
}

TEST(Packer, FindsTheInlineScriptsOfAPage) {
  // In turn: tag names match in any letter case, a src attribute rules an element out, a ">"
  // inside a quoted value does not end the tag, an empty script yields nothing, "scripts" is
  // another element, an unquoted SRC after a line break still counts, and an unclosed script runs
  // to the end of the page.
  const std::string html =
      "<SCRIPT>one</SCRIPT>"
      "<script src=\"/a.js\">ignored</script>"
      "<script type='module' data-x='a>b'> two </script>"
      "<script></script>"
      "<scripts>not a script</scripts>"
      "<script async\nSRC=/b.js></script>"
      "<script>\nthree";
  EXPECT_EQ(pack::inline_scripts(html), (std::vector<std::string>{"one", " two ", "\nthree"}));
  // The digest of the exact text, white space included.
  EXPECT_NE(pack::hash_source("x"), pack::hash_source("x "));
  EXPECT_EQ(pack::hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

}  // namespace
}  // namespace drive::context
