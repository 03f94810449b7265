/*
 * Runs the keychain against a keyring daemon that a test starts, locks and unlocks, and checks the
 * outcome from outside through the secret-tool helpers. The two helpers open_keychain and found
 * unwrap the variant results and turn a StoreError into a recorded test failure. Where a daemon is
 * used it starts before the keychain opens, and the local variable holds it until the test ends.
 * The first test needs no keyring, since it only maps GErrors, and the last one starts no daemon.
 */
#include "desktop/session/keychain.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "desktop/testing/keyring.h"

namespace drive::desktop {
namespace {

using testing::KeyringDaemon;
using testing::secret_tool_lookup;
using testing::secret_tool_store;

// The keychain and the secret-tool helpers get the same string, so both sides address one entry.
constexpr const char* kAccount = "http://127.0.0.1:9/api";

// A helper that returns a value cannot use ASSERT, so a failed open is recorded with ADD_FAILURE
// and the test goes on with null.
std::unique_ptr<Keychain> open_keychain(const std::string& account = kAccount) {
  auto opened = Keychain::open(account);
  if (auto* failure = std::get_if<StoreError>(&opened)) {
    ADD_FAILURE() << debug(*failure);
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<Keychain>>(opened));
}

// An absent entry and a failed read both give nullopt, but the failed read has also failed the
// test, so a comparison with nullopt passes cleanly only for real absence.
std::optional<std::string> found(const SecretRead& read) {
  const auto* value = std::get_if<std::optional<std::string>>(&read);
  if (value == nullptr) {
    ADD_FAILURE() << debug(std::get<StoreError>(read));
    return std::nullopt;
  }
  return *value;
}

TEST(KeyringMap, ClassifiesFailureKinds) {
  struct Row {
    GQuark domain;
    int code;
    StoreError::Kind kind;
  };
  // The domain counts as well as the code. A call that gets no reply or loses the bus is Refused;
  // Unavailable is for a service that is not there or does not support the call.
  const Row rows[] = {
      {G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER, StoreError::Kind::Unavailable},
      {G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN, StoreError::Kind::Unavailable},
      {G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, StoreError::Kind::Unavailable},
      {G_DBUS_ERROR, G_DBUS_ERROR_NOT_SUPPORTED, StoreError::Kind::Unavailable},
      {G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, StoreError::Kind::Unavailable},
      {G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED, StoreError::Kind::Refused},
      {G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY, StoreError::Kind::Refused},
      {G_DBUS_ERROR, G_DBUS_ERROR_DISCONNECTED, StoreError::Kind::Refused},
      {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, StoreError::Kind::Refused},
      {G_IO_ERROR, G_IO_ERROR_FAILED, StoreError::Kind::Refused},
  };
  for (const Row& row : rows) {
    GError* error = g_error_new_literal(row.domain, row.code, "said \"no\"");
    const StoreError mapped = map(*error);
    // Freed before the checks, so the mapping has to copy the message and not keep a pointer into
    // the GError.
    g_error_free(error);
    EXPECT_EQ(mapped.kind, row.kind) << row.code;
    EXPECT_EQ(mapped.text, "said \"no\"");
  }
  // The quote, the backslash and the newline each become a two-character escape, so the printed
  // form stays on one line.
  EXPECT_EQ(debug(StoreError::refused("said \"no\"\\\n")), "Refused(\"said \\\"no\\\"\\\\\\n\")");
  EXPECT_EQ(debug(StoreError::unavailable("x")), "Unavailable(\"x\")");
}

// One entry per API server, visible to the desktop's own secret-tool.
TEST(Keychain, WorkingKeyringKeepsOneEntryPerAccount) {
  auto daemon = KeyringDaemon::start();
  auto keychain = open_keychain();
  ASSERT_TRUE(keychain);
  EXPECT_EQ(found(keychain->get()), std::nullopt);
  // A write's result holds a value only when it failed, so an empty one means success.
  EXPECT_FALSE(keychain->set("secret one").has_value());
  // The second write has to replace the first, because both get and secret-tool must then answer
  // "secret two".
  EXPECT_FALSE(keychain->set("secret two").has_value());
  EXPECT_EQ(found(keychain->get()), std::optional<std::string>("secret two"));
  EXPECT_EQ(secret_tool_lookup(kAppId, kAccount), std::optional<std::string>("secret two"));
  EXPECT_EQ(secret_tool_lookup(kAppId, "http://other"), std::nullopt);

  auto other = open_keychain("http://other");
  EXPECT_EQ(found(other->get()), std::nullopt);
  // Removing what is not there counts as success, here for an account never written and below for
  // one already removed.
  EXPECT_FALSE(other->remove().has_value());

  EXPECT_FALSE(keychain->remove().has_value());
  EXPECT_EQ(secret_tool_lookup(kAppId, kAccount), std::nullopt);
  EXPECT_FALSE(keychain->remove().has_value());
}

// An entry written by another program with the same attributes is the
// entry; its secret must be text.
TEST(Keychain, ReadsAndReplacesAnEntryOthersWrote) {
  auto daemon = KeyringDaemon::start();
  ASSERT_TRUE(secret_tool_store(kAppId, kAccount, "from the tool"));
  auto keychain = open_keychain();
  EXPECT_EQ(found(keychain->get()), std::optional<std::string>("from the tool"));
  EXPECT_FALSE(keychain->set("mine").has_value());
  // If set wrote under other attributes, the tool would still find "from the tool" here.
  EXPECT_EQ(secret_tool_lookup(kAppId, kAccount), std::optional<std::string>("mine"));
}

// Locked: reads do not unlock, writes are refused at once, and nothing
// changes in the keyring.
TEST(Keychain, LockedKeyringRefusesWithoutAsking) {
  auto daemon = KeyringDaemon::start();
  auto keychain = open_keychain();
  // Written before the lock, so there is an entry to refuse access to and a value to compare at
  // the end.
  ASSERT_FALSE(keychain->set("kept").has_value());
  daemon->lock();

  SecretRead read = keychain->get();
  ASSERT_TRUE(std::holds_alternative<StoreError>(read));
  EXPECT_EQ(std::get<StoreError>(read).kind, StoreError::Kind::Refused);
  SecretWrite write = keychain->set("new");
  ASSERT_TRUE(write.has_value());
  EXPECT_EQ(write->kind, StoreError::Kind::Refused);
  SecretWrite removed = keychain->remove();
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(removed->kind, StoreError::Kind::Refused);
  // None of the three calls may have unlocked the keyring as a side effect.
  EXPECT_TRUE(daemon->locked());

  daemon->unlock();
  // Still "kept", so neither the refused write nor the refused removal took effect.
  EXPECT_EQ(found(keychain->get()), std::optional<std::string>("kept"));
}

// A new entry into a locked collection is refused as well.
TEST(Keychain, LockedKeyringRefusesANewEntry) {
  auto daemon = KeyringDaemon::start();
  daemon->lock();
  auto keychain = open_keychain();
  SecretWrite write = keychain->set("new");
  ASSERT_TRUE(write.has_value());
  EXPECT_EQ(write->kind, StoreError::Kind::Refused);
  daemon->unlock();
  EXPECT_EQ(found(keychain->get()), std::nullopt);
}

TEST(Keychain, AbsentKeyringIsUnavailable) {
  // Opening succeeds even with no keyring; the absence shows in the first get or set.
  auto keychain = open_keychain();
  ASSERT_TRUE(keychain);
  SecretRead read = keychain->get();
  ASSERT_TRUE(std::holds_alternative<StoreError>(read));
  EXPECT_EQ(std::get<StoreError>(read).kind, StoreError::Kind::Unavailable) << debug(std::get<StoreError>(read));
  SecretWrite write = keychain->set("x");
  ASSERT_TRUE(write.has_value());
  EXPECT_EQ(write->kind, StoreError::Kind::Unavailable);
}

}  // namespace
}  // namespace drive::desktop
