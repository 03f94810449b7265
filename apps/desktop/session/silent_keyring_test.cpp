// A Secret Service that owns its name on the bus but never answers: every
// keyring call ends within the keychain's own limit (not the bus's 25 s),
// the session counts as locked, and a re-read of it holds no lock that a
// token reader needs.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "desktop/session/keychain.h"
#include "desktop/session/session_commands.h"
#include "session_fixture.h"

namespace drive::desktop {
namespace {

// Owns org.freedesktop.secrets on a connection of its own and swallows
// every method call sent to it, counting them.
class SilentService {
 public:
  SilentService() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    EXPECT_NE(address, nullptr) << (error != nullptr ? error->message : "");
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    EXPECT_NE(connection_, nullptr) << (error != nullptr ? error->message : "");
    g_clear_error(&error);
    filter_ = g_dbus_connection_add_filter(connection_, swallow, this, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, &error);
    EXPECT_NE(reply, nullptr) << (error != nullptr ? error->message : "");
    g_clear_error(&error);
    if (reply != nullptr) g_variant_unref(reply);
  }
  ~SilentService() {
    g_dbus_connection_remove_filter(connection_, filter_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }

  std::size_t calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void wait_for_calls(std::size_t n) {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return calls_ >= n; });
  }

 private:
  static GDBusMessage* swallow(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
    auto* self = static_cast<SilentService*>(data);
    {
      std::lock_guard lock(self->mutex_);
      ++self->calls_;
    }
    self->arrived_.notify_all();
    g_object_unref(message);
    return nullptr;
  }

  GDBusConnection* connection_ = nullptr;
  guint filter_ = 0;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::size_t calls_ = 0;
};

// Far below the bus's own 25 s, far above the keychain's limit.
constexpr auto kBusDefault = std::chrono::seconds(20);

class SilentKeyring : public testing::SessionTest {};

TEST_F(SilentKeyring, StartUpEndsInTimeAndTheSessionCountsAsLocked) {
  SilentService silent;
  const auto start = std::chrono::steady_clock::now();
  auto session = manager(true);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kBusDefault);
  EXPECT_GE(silent.calls(), 1u);
  EXPECT_EQ(session->vault().storage(), Storage::Locked);
  EXPECT_EQ(testing::session_command("session_has", session, nullptr).value, false);

  // A save that the keyring does not take in time goes to the file.
  const auto saving = std::chrono::steady_clock::now();
  ASSERT_TRUE(session->store(web(3600)));
  EXPECT_LT(std::chrono::steady_clock::now() - saving, kBusDefault);
  EXPECT_EQ(session->vault().storage(), Storage::File);
  EXPECT_TRUE(std::filesystem::exists(session_file()));
}

TEST_F(SilentKeyring, ARereadHoldsNoLockThatTokenReadersNeed) {
  SilentService silent;
  auto session = manager(true);
  ASSERT_EQ(session->vault().storage(), Storage::Locked);
  clocks.advance(std::chrono::seconds(10));

  const std::size_t before = silent.calls();
  std::atomic<bool> reread_done{false};
  std::thread reread([&] {
    EXPECT_FALSE(session->retry_locked());
    reread_done = true;
  });
  silent.wait_for_calls(before + 1);  // the re-read waits on the keyring now
  // A token reader and a second caller answer while it waits.
  EXPECT_EQ(session->current(), std::nullopt);
  EXPECT_FALSE(session->access_token());
  EXPECT_FALSE(session->retry_locked());
  EXPECT_FALSE(reread_done.load());
  reread.join();
  EXPECT_EQ(session->vault().storage(), Storage::Locked);
}

}  // namespace
}  // namespace drive::desktop
