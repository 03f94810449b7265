#include "desktop/session/vault.h"

#include <sys/stat.h>

#include <atomic>
#include <gtest/gtest.h>

#include "desktop/session/keychain.h"
#include "drive/testing/fifo.h"
#include "desktop/testing/keyring.h"
#include "desktop/testing/process.h"
#include "desktop/testing/scratch.h"
#include "desktop/testing/stderr_capture.h"

namespace drive::desktop {
namespace {

using testing::KeyringDaemon;
using testing::mode_of;
using testing::read_text;
using testing::ScratchDir;
using testing::secret_tool_lookup;
using testing::secret_tool_store;
using testing::StderrCapture;
using testing::write_text;

constexpr const char* kAccount = "http://127.0.0.1:9";
namespace fs = std::filesystem;

class VaultTest : public ::testing::Test {
 protected:
  std::unique_ptr<Vault> open() {
    return Vault::open(kAccount, file(), [this] { return std::chrono::steady_clock::time_point(now()); });
  }
  fs::path file() const { return dir_ / "data" / "session.json"; }
  void put_file(const std::string& text) {
    fs::create_directories(file().parent_path());
    write_text(file(), text);
  }
  std::chrono::nanoseconds now() const { return std::chrono::nanoseconds(clock_.load()); }
  void advance(std::chrono::milliseconds by) { clock_ += std::chrono::nanoseconds(by).count(); }
  // A folder in the temporary file's place: the file road fails, for root too.
  void block_file_writes() {
    fs::create_directories(file().parent_path());
    fs::create_directory(temporary_of(file()));
  }

  ScratchDir dir_;
  std::atomic<std::int64_t> clock_{1'000'000'000'000};
};

TEST_F(VaultTest, WorkingKeyringTakesTheSessionAndRemovesAStaleFile) {
  auto daemon = KeyringDaemon::start();
  auto vault = open();
  EXPECT_EQ(vault->storage(), Storage::Keychain);
  put_file("stale");
  // A save goes to the keyring; the stale file goes away.
  ASSERT_TRUE(vault->save("secret"));
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(vault->storage(), Storage::Keychain);
  EXPECT_EQ(secret_tool_lookup(kAppId, kAccount), std::optional<std::string>("secret"));
  EXPECT_EQ(vault->load(), std::optional<std::string>("secret"));

  vault->clear();
  EXPECT_EQ(secret_tool_lookup(kAppId, kAccount), std::nullopt);
  EXPECT_EQ(vault->load(), std::nullopt);
  EXPECT_EQ(vault->storage(), Storage::Keychain);
  vault->clear();
}

TEST_F(VaultTest, FileCopyMovesIntoAWorkingKeyring) {
  auto daemon = KeyringDaemon::start();
  ASSERT_TRUE(secret_tool_store(kAppId, kAccount, "older"));
  put_file("from the file");
  auto vault = open();
  EXPECT_EQ(vault->load(), std::optional<std::string>("from the file"));
  EXPECT_EQ(vault->storage(), Storage::Keychain);
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(secret_tool_lookup(kAppId, kAccount), std::optional<std::string>("from the file"));
}

// An empty file counts as none and stays; a non-UTF-8 file too.
TEST_F(VaultTest, EmptyFileIsNoCopy) {
  auto daemon = KeyringDaemon::start();
  ASSERT_TRUE(secret_tool_store(kAppId, kAccount, "in the keyring"));
  auto vault = open();
  for (const std::string& bad : {std::string(), std::string("\xff\xfe")}) {
    put_file(bad);
    EXPECT_EQ(vault->load(), std::optional<std::string>("in the keyring"));
    EXPECT_EQ(vault->storage(), Storage::Keychain);
    EXPECT_TRUE(fs::exists(file()));
  }
}

TEST_F(VaultTest, NoFileAndNoEntryIsNothingInTheKeychain) {
  auto daemon = KeyringDaemon::start();
  auto vault = open();
  EXPECT_EQ(vault->load(), std::nullopt);
  EXPECT_EQ(vault->storage(), Storage::Keychain);
  EXPECT_FALSE(vault->retry_due());
}

// Locked: reads give nothing and say locked; a retry is due from 10 s after
// the read began; saves go to the owner-only file, silently.
TEST_F(VaultTest, LockedKeyring) {
  auto daemon = KeyringDaemon::start();
  ASSERT_TRUE(secret_tool_store(kAppId, kAccount, "in the keyring"));
  daemon->lock();
  auto vault = open();
  EXPECT_EQ(vault->load(), std::nullopt);
  EXPECT_EQ(vault->storage(), Storage::Locked);
  advance(std::chrono::milliseconds(9900));
  EXPECT_FALSE(vault->retry_due());
  advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(vault->retry_due());

  daemon->unlock();
  EXPECT_EQ(vault->load(), std::optional<std::string>("in the keyring"));
  EXPECT_EQ(vault->storage(), Storage::Keychain);
  EXPECT_FALSE(vault->retry_due());

  daemon->lock();
  StderrCapture err;
  ASSERT_TRUE(vault->save("secret"));
  EXPECT_EQ(err.finish(), "");
  EXPECT_EQ(vault->storage(), Storage::File);
  EXPECT_EQ(read_text(file()), "secret");
  EXPECT_EQ(mode_of(file()), 0600);

  // The file copy is returned while the keyring refuses to take it; the
  // file stays, and the storage is the file, not locked.
  EXPECT_EQ(vault->load(), std::optional<std::string>("secret"));
  EXPECT_EQ(vault->storage(), Storage::File);
  EXPECT_TRUE(fs::exists(file()));

  // Clearing says keychain whatever it was before.
  vault->clear();
  EXPECT_EQ(vault->storage(), Storage::Keychain);
  EXPECT_FALSE(fs::exists(file()));
  daemon->unlock();
  EXPECT_EQ(secret_tool_lookup(kAppId, kAccount), std::optional<std::string>("in the keyring"));
}

// A locked collection that holds no entry of ours has nothing to refuse.
TEST_F(VaultTest, LockedKeyringWithoutTheEntryReadsAsNone) {
  auto daemon = KeyringDaemon::start();
  auto vault = open();
  daemon->lock();
  EXPECT_EQ(vault->load(), std::nullopt);
  EXPECT_EQ(vault->storage(), Storage::Keychain);
  EXPECT_FALSE(vault->retry_due());
}

TEST_F(VaultTest, AbsentKeyringUsesTheFile) {
  auto vault = open();
  EXPECT_EQ(vault->storage(), Storage::Keychain);
  EXPECT_EQ(vault->load(), std::nullopt);
  EXPECT_EQ(vault->storage(), Storage::File);
  EXPECT_FALSE(vault->retry_due());

  // A stale loose session.tmp still gives an owner-only session.json.
  fs::create_directories(file().parent_path());
  write_text(temporary_of(file()), "stale");
  ASSERT_EQ(::chmod(temporary_of(file()).c_str(), 0644), 0);
  ASSERT_TRUE(vault->save("secret"));
  EXPECT_EQ(mode_of(file()), 0600);
  EXPECT_EQ(read_text(file()), "secret");
  EXPECT_EQ(vault->load(), std::optional<std::string>("secret"));
  EXPECT_EQ(vault->storage(), Storage::File);
}

// A FIFO at session.json is no file copy, and the load does not wait on it.
TEST_F(VaultTest, AFifoInPlaceOfTheFileIsNoCopy) {
  auto vault = open();
  fs::create_directories(file().parent_path());
  drive::testing::make_fifo(file());
  std::optional<std::string> loaded = "not read";
  ASSERT_TRUE(drive::testing::returns_despite_fifo(file(), [&] { loaded = vault->load(); }));
  EXPECT_EQ(loaded, std::nullopt);
}

// A link in the temporary file's place: the save fails, nothing is written
// through the link, the storage stays.
TEST_F(VaultTest, LinkInPlaceOfSessionTmpFails) {
  auto vault = open();
  put_file("earlier");
  write_text(dir_ / "victim", "untouched");
  fs::create_symlink(dir_ / "victim", temporary_of(file()));
  const Storage before = vault->storage();
  auto saved = vault->save("secret");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().is(ErrorKind::Io));
  EXPECT_EQ(read_text(dir_ / "victim"), "untouched");
  EXPECT_EQ(read_text(file()), "earlier");
  EXPECT_EQ(vault->storage(), before);
}

TEST_F(VaultTest, FailedSaveLeavesStorageAndFile) {
  auto vault = open();
  put_file("earlier");
  (void)vault->load();
  ASSERT_EQ(vault->storage(), Storage::File);
  block_file_writes();
  auto saved = vault->save("secret");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().is(ErrorKind::Io));
  EXPECT_EQ(read_text(file()), "earlier");
  EXPECT_EQ(vault->storage(), Storage::File);
}

// The one row a real keyring cannot give: it takes the secret but reads
// back something else. The file stays and wins.
TEST_F(VaultTest, ReadBackThatDiffersKeepsTheFile) {
  struct Lying : SecretStore {
    SecretRead get() override { return std::optional<std::string>("other"); }
    SecretWrite set(const std::string&) override { return std::nullopt; }
    SecretWrite remove() override { return std::nullopt; }
  };
  Vault vault(std::make_unique<Lying>(), file(), [] { return std::chrono::steady_clock::now(); });
  put_file("from the file");
  EXPECT_EQ(vault.load(), std::optional<std::string>("from the file"));
  EXPECT_EQ(vault.storage(), Storage::File);
  EXPECT_TRUE(fs::exists(file()));
}

TEST_F(VaultTest, WithoutAKeychainClearKeepsTheStorage) {
  Vault vault(nullptr, file(), [] { return std::chrono::steady_clock::now(); });
  EXPECT_EQ(vault.storage(), Storage::File);
  put_file("x");
  vault.clear();
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(vault.storage(), Storage::File);
}

// No session bus at all: one line on standard error at open, then the file.
TEST(VaultWithoutBus, OneLineAndTheFile) {
  ScratchDir dir;
  const auto path = dir / "session.json";
  auto done = testing::run({VAULT_OPEN_PROBE, path.string()});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.out, "file saved file\n");
  ASSERT_EQ(std::count(done.err.begin(), done.err.end(), '\n'), 1) << done.err;
  EXPECT_EQ(done.err.rfind("keychain unavailable, keeping the session in a file: Refused(\"", 0), 0u) << done.err;
  EXPECT_EQ(read_text(path), "probe secret");
  EXPECT_EQ(mode_of(path), 0600);
}

}  // namespace
}  // namespace drive::desktop
