// Package signatures made by the minisign program: both forms verify, and
// every kind of tampering fails the download while an earlier pending
// download stays.
#include "update/update_fixture.h"

#include "update/minisign.h"

namespace drive::update {
namespace {

namespace fs = std::filesystem;

using testing::KeyPair;
using testing::read_file;
using testing::to_base64;
using testing::version_comment;
using testing::write_file;

class Signatures : public testing::UpdateRig {};

std::string decode(const std::string& b64) {
  // Decoded bytes are fewer than their base64 characters, so the input length is room enough; the
  // string is cut to the real length afterwards.
  std::string out(b64.size(), '\0');
  std::size_t len = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), b64.data(), b64.size(), nullptr, &len,
                    nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(len);
  return out;
}

// The signature file with line `index` (0-based) changed by `change`.
std::string with_line(const std::string& sig_b64, int index, const std::function<void(std::string&)>& change) {
  std::string file = decode(sig_b64);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < file.size()) {
    const auto nl = file.find('\n', start);
    // Without a final newline nl is npos, and substr clamps the huge count to the end of the text.
    lines.push_back(file.substr(start, nl - start));
    start = nl == std::string::npos ? file.size() : nl + 1;
  }
  change(lines.at(static_cast<std::size_t>(index)));
  std::string out;
  // Every line gets its newline back, so only the chosen line differs from a file that ended in
  // one.
  for (const auto& l : lines) out += l + "\n";
  return to_base64(out);
}

// Flips one bit of the decoded bytes of a base64 line at `offset`.
void flip_decoded(std::string& line, std::size_t offset) {
  std::string raw = decode(line);
  raw.at(offset) = static_cast<char>(raw.at(offset) ^ 0x01);
  line = to_base64(raw);
}

// Signs one payload in the prehashed and the legacy form and expects the same results from both:
// the trusted comment comes back, and one appended byte breaks the signature.
TEST_F(Signatures, BothFormsVerifyAndNameTheirComment) {
  const auto file = tmp.path() / "payload.bin";
  write_file(file, std::string(100000, 'x') + "tail");
  const std::string bytes = read_file(file);
  for (bool legacy : {false, true}) {
    const std::string sig = keys.sign(file, version_comment("2.0.0"), legacy);
    auto parsed = read_signature(sig);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->prehashed, !legacy);
    auto comment = verify(keys.public_key(), sig, bytes);
    ASSERT_TRUE(comment.ok()) << comment.error();
    EXPECT_EQ(*comment, version_comment("2.0.0"));
    EXPECT_TRUE(signed_version_is(*comment, "2.0.0").ok());
    EXPECT_FALSE(verify(keys.public_key(), sig, bytes + "!").ok()) << "legacy " << legacy;
  }
  // 152 padded base64 characters stand for 112 to 114 bytes: the whole public-key file, comment
  // line included, rather than the key alone.
  EXPECT_EQ(keys.public_key().size(), 152u);
}

// The comment is read as tab-separated fields, and exactly one must be the version field with the
// very text offered. A trailing space, added build metadata, a space instead of a tab, or a
// repeated field is refused, even when both copies agree.
TEST_F(Signatures, TheTrustedCommentMustNameTheOfferedVersionOnce) {
  struct Case {
    const char* comment;
    bool ok;
  };
  const Case cases[] = {
      {"version:1.2.4", true},
      {"timestamp:1\tversion:1.2.4\tfile:x", true},
      {"timestamp:1\tfile:x", false},
      {"version:1.2.5", false},
      {"version:1.2.4 ", false},
      {"version:1.2.4+1", false},
      {"version:1.2.4\tversion:1.2.4", false},
      {"version:1.2.4\tversion:1.0.0", false},
      {"timestamp:1 version:1.2.4", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(signed_version_is(c.comment, "1.2.4").ok(), c.ok) << c.comment;
}

// First brings a good 1.2.4 download to Ready, then offers one altered package or signature after
// another through the same updater. Each must fail without disturbing the pending download, which
// the last step installs to prove it survived.
TEST_F(Signatures, EveryTamperingFailsAfterDownloadingAndKeepsTheEarlierPackage) {
  const auto appimage = tmp.path() / "app" / "Ulo_Drive.AppImage";
  write_file(appimage, "old");
  ::setenv("APPIMAGE", appimage.c_str(), 1);
  auto updater = make();

  offer("1.2.4", "good", publish("good", "good build", "1.2.4"));
  updater->check_blocking();
  ASSERT_EQ(updater->status().phase.tag, Phase::Tag::Ready) << updater->status().phase.message;

  // publish left the same package bytes in this file, so the new signature fits what the service
  // serves, and each case below spoils just one thing.
  const std::string good_sig = keys.sign(tmp.path() / "good", version_comment("1.2.4"));
  const std::string bytes = read_file(tmp.path() / "good");
  KeyPair other(tmp.path() / "other-keys");

  struct Case {
    std::string name;
    std::string served;     // package bytes on the service
    std::string signature;  // offered signature
    std::string version = "1.2.4";
  };
  std::string flipped = bytes;
  // Flipping a bit in the middle keeps the length, so size alone cannot give the change away.
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x01);
  std::vector<Case> cases;
  cases.push_back({"flipped-package-byte", flipped, good_sig});
  cases.push_back({"flipped-signature-byte", bytes, with_line(good_sig, 1, [](std::string& l) { flip_decoded(l, 40); })});
  cases.push_back({"flipped-key-id-byte", bytes, with_line(good_sig, 1, [](std::string& l) { flip_decoded(l, 3); })});
  cases.push_back({"flipped-comment-byte", bytes, with_line(good_sig, 2, [](std::string& l) { l.back() ^= 0x01; })});
  cases.push_back({"flipped-global-byte", bytes, with_line(good_sig, 3, [](std::string& l) { flip_decoded(l, 7); })});
  cases.push_back({"second-key-pair", bytes, other.sign(tmp.path() / "good", version_comment("1.2.4"))});
  cases.push_back({"truncated-base64", bytes, good_sig.substr(0, good_sig.size() / 2)});
  cases.push_back({"bad-base64", bytes, "not*base64!"});
  cases.push_back({"no-trusted-comment-line", bytes, with_line(good_sig, 2, [](std::string& l) { l = "comment"; })});
  write_file(tmp.path() / "another", "another file");
  // The right key made this signature, but over other content.
  cases.push_back({"another-files-signature", bytes, keys.sign(tmp.path() / "another", version_comment("1.2.4"))});
  // Here and in the next case the signature itself is valid, and only the signed comment can cause
  // the refusal.
  cases.push_back({"version-missing", bytes, keys.sign(tmp.path() / "good", "timestamp:1\tfile:ulo-drive.tar.gz")});
  cases.push_back({"version-different", bytes, keys.sign(tmp.path() / "good", version_comment("1.2.5"))});
  // Package and signature are genuine but belong to 1.2.4, so the offered 1.2.5 does not match the
  // signed version.
  cases.push_back({"older-package-relabelled", bytes, good_sig, "1.2.5"});

  for (const auto& c : cases) {
    service->put_package(c.name, c.served);
    offer(c.version, c.name, c.signature);
    // Dropping earlier statuses makes the list below hold this round alone.
    published.clear();
    auto outcome = updater->check_once();
    EXPECT_FALSE(outcome.ok()) << c.name;
    if (!outcome.ok()) {
      EXPECT_FALSE(outcome.error().text().empty()) << c.name;
    }
    // The refusal comes after the download has begun, and neither a ready nor a failed status is
    // published; the error reaches the caller through the outcome.
    EXPECT_EQ(published.tags(), (std::vector<std::string>{"checking", "downloading"})) << c.name;
  }

  updater->install_on_exit();
  EXPECT_EQ(read_file(appimage), "good build") << "the earlier pending download was kept and installed";
}

}  // namespace
}  // namespace drive::update
