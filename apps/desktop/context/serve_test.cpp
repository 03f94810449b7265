/*
 * Tests the way from a request path to a response, then the two parts it rests on, decompress()
 * and content_type(). Ordinary requests run against the packed fixture and are compared with the
 * files on disk. Broken streams cannot come from the packer, which checks its own output, so those
 * tests build small tables by hand with MadeTable.
 */
#include "desktop/context/serve.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "context/content_type.h"
#include "desktop/context/policy.h"
#include "desktop/testing/scratch.h"
#include "fixture_assets.h"

namespace drive::context {
namespace {

constexpr std::string_view kOrigin = "ulo-app://localhost";

// Returns the first header whose name matches exactly, or "(none)" as a marker, so a test can
// compare for absence as it does for a value.
std::string header(const Served& s, std::string_view name) {
  for (const auto& [n, v] : s.headers) {
    if (n == name) return v;
  }
  return "(none)";
}

Bytes fixture_file(const std::string& relative) {
  const std::string text = desktop::testing::read_text(std::filesystem::path(FIXTURE_DIST) / relative);
  return Bytes(text.begin(), text.end());
}

// Built once on first use; the reference stays valid for the rest of the run.
const std::string& fixture_policy() {
  static const std::string policy =
      policy_text({"https://api.example", "https://blocks.example", "https://office.example"});
  return policy;
}

TEST(Serve, ResolvesRequestPathsToEntries) {
  struct Case {
    std::string path;
    std::string file;  // whose bytes are served
    std::string type;
    bool policy;
  };
  // The last three rows reach "/index.html" only after the first three keys missed. For
  // "/settings" those are "/settings", "/settings.html" and "/settings/index.html". The .bcmap row
  // is found under its decoded name and gets text/html because its ending is not a known one.
  const Case cases[] = {
      {"/", "index.html", "text/html", true},
      {"", "index.html", "text/html", true},  // the bare origin
      {"/index", "index.html", "text/html", true},
      {"/assets/index.js", "assets/index.js", "text/javascript", false},
      {"/assets/index.js/", "assets/index.js", "text/javascript", false},
      {"/assets/worker.mjs", "assets/worker.mjs", "text/javascript", false},
      {"/assets/index.css", "assets/index.css", "text/css", false},
      {"/assets/chunker.wasm", "assets/chunker.wasm", "application/wasm", false},
      {"/assets/logo.svg", "assets/logo.svg", "image/svg+xml", false},
      {"/pdfjs/cmaps/Adobe%2DJapan1%2DUCS2.bcmap", "pdfjs/cmaps/Adobe-Japan1-UCS2.bcmap", "text/html", false},
      // Keys differ by letter case; a miss falls back to the page.
      {"/ASSETS/index.js", "index.html", "text/html", true},
      // An app route the page handles itself, after ".html" and "/index.html" were tried.
      {"/settings", "index.html", "text/html", true},
      // A missing module gets the page as HTML, so its import fails.
      {"/assets/missing.js", "index.html", "text/html", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Served s = serve(fixture_assets(), fixture_policy(), kOrigin, c.path);
    EXPECT_EQ(s.status, 200);
    EXPECT_EQ(s.body, fixture_file(c.file));
    EXPECT_EQ(header(s, "Content-Type"), c.type);
    EXPECT_EQ(header(s, "Access-Control-Allow-Origin"), kOrigin);
    // The policy belongs to HTML entries only, and the test goes by the key that was served:
    // "/assets/missing.js" has one because it received the page.
    EXPECT_EQ(header(s, "Content-Security-Policy") != "(none)", c.policy);
    // The body is already decompressed, so a Content-Encoding header would make the receiver
    // decode it a second time.
    EXPECT_EQ(header(s, "Content-Encoding"), "(none)");
  }
}

std::string compressed(std::string_view text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  // The encoder takes the buffer's capacity in size and leaves the length of the stream there,
  // which is why the string is cut to it afterwards.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A table over streams made here; keys must be given sorted.
struct MadeTable {
  std::string blob;
  std::vector<AssetEntry> entries;
  AssetTable table() const {
    // The table points into blob, and a later add() may move that storage. Take the table after
    // the last add() and keep this object alive as long as the table is used.
    return AssetTable{entries, reinterpret_cast<const std::uint8_t*>(blob.data()), {}, {}};
  }
  void add(std::string_view key, const std::string& stream) {
    // The offset is the blob's length before the stream is appended, so the entry has to be
    // recorded first. After a first stream of 26 bytes, the second entry starts at 26.
    entries.push_back({key, blob.size(), stream.size()});
    blob += stream;
  }
};

// All three keys for "/a" exist, but the first holds no brotli stream and the second is cut in
// half, so only the third can answer. A broken entry must not end the search.
TEST(Serve, AStreamThatDoesNotDecompressIsAMiss) {
  const std::string good = compressed("<!doctype html><p>the folder page</p>");
  MadeTable made;
  made.add("/a", "not a brotli stream at all");
  made.add("/a.html", good.substr(0, good.size() / 2));  // ends early
  made.add("/a/index.html", good);
  const AssetTable table = made.table();
  const Served s = serve(table, "default-src 'self'", kOrigin, "/a");
  EXPECT_EQ(s.status, 200);
  EXPECT_EQ(std::string(s.body.begin(), s.body.end()), "<!doctype html><p>the folder page</p>");
  // The made table has no hashes, so the policy comes back as it went in.
  EXPECT_EQ(header(s, "Content-Security-Policy"), "default-src 'self'");
}

TEST(Serve, NothingServableAnswers500) {
  MadeTable made;
  // The other three keys are absent and this one is not a valid stream, so every attempt misses.
  // The message shows the decoded name, "%41" having become "A".
  made.add("/index.html", "\x01\x02");
  const AssetTable table = made.table();
  const Served s = serve(table, "default-src 'self'", kOrigin, "/nope%41");
  EXPECT_EQ(s.status, 500);
  EXPECT_EQ(header(s, "Content-Type"), "text/plain");
  EXPECT_EQ(std::string(s.body.begin(), s.body.end()), "asset not found: nopeA");
}

TEST(Serve, RequestNames) {
  EXPECT_EQ(request_name("/"), "index.html");
  EXPECT_EQ(request_name("/a%2Fb%zz%4"), "a/b%zz%4");          // bad escapes stay
  EXPECT_EQ(request_name("/caf%C3%A9"), "caf\xC3\xA9");         // UTF-8 decoded
  EXPECT_EQ(request_name("/x%FF"), "x\xEF\xBF\xBD");            // ill-formed: U+FFFD
  EXPECT_EQ(request_name("/dir//"), "dir/");                    // only one "/" goes
}

TEST(Decompress, RefusesBrokenStreams) {
  // 20000 equal letters shrink to a very short stream, so the result is far longer than the input
  // it came from.
  const std::string text(20000, 'x');
  const std::string good = compressed(text + "tail");
  auto span_of = [](const std::string& s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  auto back = decompress(span_of(good));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(std::string(back->begin(), back->end()), text + "tail");
  // Nothing at all, a stream lacking its last byte, a whole stream with extra bytes behind it, and
  // bytes that are no stream. The third means that decompress() must use up its input exactly, not
  // just reach the end of a stream.
  for (const std::string& bad : {std::string(), good.substr(0, good.size() - 1), good + "junk",
                                 std::string("\xff\xff\xff\xff", 4)}) {
    EXPECT_FALSE(decompress(span_of(bad)).has_value()) << bad.size();
  }
}

TEST(ContentType, SignatureThenEnding) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string type;
  };
  // The length is given because the literal contains zero bytes; without it the string would end
  // after the 8 bytes of the PNG signature.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  // The rows fix an order of decision: a known signature first, except that a .svg name settles
  // the type alone, then the ending, and text/html when neither is known.
  const Case cases[] = {
      {"page", "  <!DOCTYPE html><html>", "text/html"},
      {"notes.js", "<p>not a script</p>", "text/html"},  // the signature wins over the ending
      {"mod.wasm", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
      {"f.woff2", "wOF2rest", "font/woff2"},
      {"f.woff", "wOFFrest", "font/woff"},
      {"f.ttf", std::string("\0\1\0\0rest", 8), "font/ttf"},
      {"i.png", png, "image/png"},
      {"i.svg", png, "image/svg+xml"},  // never sniffed
      {"a.css", "body{}", "text/css"},
      {"a.less", "body{}", "text/css"},
      {"a.js", "export {}", "text/javascript"},
      {"a.mjs", "export {}", "text/javascript"},
      {"a.json", "{}", "application/json"},
      {"a.txt", "plain", "text/plain"},
      {"a.ico", "\x01", "image/vnd.microsoft.icon"},
      {"Adobe-GB1-0.bcmap", "\xe0\x01", "text/html"},
      {"FoxitSerif.pfb", "\x80\x01%!PS", "text/html"},
      {"no-ending", "x", "text/html"},
      {"a.html", "<htmlx", "text/html"},
  };
  for (const Case& c : cases) {
    const auto bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                                     c.bytes.size());
    EXPECT_EQ(content_type(c.name, bytes), c.type) << c.name;
  }
}

}  // namespace
}  // namespace drive::context
