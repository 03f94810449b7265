/*
 * Stores one secret per account in the desktop keyring through libsecret. Each public operation
 * makes one CallDeadline and passes its cancellable down to the blocking calls, so the limit
 * covers the operation as a whole and not each step. They share one proxy to the service, opened
 * when needed. get, set and remove then search for the items that carry the service and account
 * attributes and work on what they find. Failures come back as a StoreError, either unavailable or
 * refused.
 */
#include "desktop/session/keychain.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <mutex>
#include <vector>

#include "call_deadline.h"
#include "keyring_service.h"

namespace drive::desktop {
namespace {

const SecretSchema kSchema = {
    kAppId,
    // Items of the two attributes are the entry whatever wrote them.
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

constexpr const char* kNoAnswer = "the keyring did not answer in time";

// Owns a GError and turns it into a StoreError; a call the deadline ended
// reads as Refused, as a locked keyring does.
StoreError take(GError* error) {
  StoreError out = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ? StoreError::refused(kNoAnswer)
                                                                             : map(*error);
  g_error_free(error);
  return out;
}

class Attributes {
 public:
  // The table has no free functions and keeps the pointers it is given, so `account` must outlive
  // it.
  explicit Attributes(const std::string& account) : table_(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table_, const_cast<char*>("service"), const_cast<char*>(kAppId));
    g_hash_table_insert(table_, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  }
  ~Attributes() { g_hash_table_unref(table_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  GHashTable* get() const { return table_; }

 private:
  GHashTable* table_;
};

// The items of one search, released together.
class Items {
 public:
  // Takes over the list and a reference to each item. The pointers from all() are borrowed and end
  // with this object, so callers keep `owner` in scope for as long as they use the items.
  explicit Items(GList* list) : list_(list) {}
  ~Items() { g_list_free_full(list_, g_object_unref); }
  Items(const Items&) = delete;
  Items& operator=(const Items&) = delete;
  std::vector<SecretItem*> all() const {
    std::vector<SecretItem*> out;
    for (GList* l = list_; l != nullptr; l = l->next) out.push_back(static_cast<SecretItem*>(l->data));
    return out;
  }

 private:
  GList* list_;
};

// The entry's items (every collection, locked ones too), or the failure.
std::variant<std::vector<SecretItem*>, StoreError> search(SecretService* proxy, const std::string& account,
                                                           SecretSearchFlags flags, GCancellable* cancellable,
                                                           std::unique_ptr<Items>& owner) {
  Attributes attributes(account);
  GError* error = nullptr;
  // Without SECRET_SEARCH_ALL libsecret returns at most one item, and the callers' check for
  // several matches could not work.
  GList* found = secret_service_search_sync(proxy, &kSchema, attributes.get(),
                                            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | flags), cancellable,
                                            &error);
  // GLib's empty list is a null pointer, so `found` cannot tell no match from a failure; only
  // `error` can.
  if (error != nullptr) return take(error);
  owner = std::make_unique<Items>(found);
  return owner->all();
}

constexpr const char* kLocked = "the keyring is locked";
constexpr const char* kSeveral = "several keyring entries match";

}  // namespace

// Sorts a failure into unavailable, where no service can do the job, or refused, for the rest.
// G_DBUS_ERROR_SERVICE_UNKNOWN gives unavailable; G_DBUS_ERROR_NO_REPLY takes the default branch
// and ends as refused.
StoreError map(const GError& failure) {
  const std::string text = failure.message != nullptr ? failure.message : "unknown keyring failure";
  // Error codes are numbered per domain, so the domain is checked before the code is compared.
  if (failure.domain == G_DBUS_ERROR) {
    switch (failure.code) {
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_UNKNOWN_METHOD:
      case G_DBUS_ERROR_NOT_SUPPORTED:
        return StoreError::unavailable(text);
      default:
        break;
    }
  }
  if (failure.domain == G_IO_ERROR && failure.code == G_IO_ERROR_NOT_SUPPORTED) return StoreError::unavailable(text);
  return StoreError::refused(text);
}

namespace {

// A bus connection of its own: a later failure of the shared one cannot
// reach it, and nothing here auto-starts a keyring.
std::variant<SecretService*, StoreError> open_service(GCancellable* cancellable) {
  GError* error = nullptr;
  SecretService* proxy =
      secret_service_open_sync(no_prompt_service_type(), nullptr, SECRET_SERVICE_NONE, cancellable, &error);
  if (proxy == nullptr) return take(error);
  return proxy;
}

}  // namespace

// The service's proxy; absent while the service has not answered its
// opening, which each call then tries again.
struct Keychain::Service {
  // Held through the opening too, so that two calls at once do not open two proxies; the second
  // waits and uses the first one's.
  std::mutex mutex;
  SecretService* proxy = nullptr;
  ~Service() {
    if (proxy != nullptr) g_object_unref(proxy);
  }
  std::variant<SecretService*, StoreError> get(GCancellable* cancellable) {
    std::lock_guard lock(mutex);
    if (proxy == nullptr) {
      auto opened = open_service(cancellable);
      if (auto* failure = std::get_if<StoreError>(&opened)) return *failure;
      proxy = std::get<SecretService*>(opened);
    }
    // The reference stays with the Service; callers must not release the proxy.
    return proxy;
  }
};

Keychain::Keychain(std::shared_ptr<Service> service, std::string account)
    : service_(std::move(service)), account_(std::move(account)) {}

Keychain::~Keychain() = default;

std::variant<std::unique_ptr<Keychain>, StoreError> Keychain::open(const std::string& account) {
  auto service = std::make_shared<Service>();
  CallDeadline deadline(kKeyringAnswerLimit);
  auto opened = service->get(deadline.cancellable());
  // A service that owns the name but does not answer is not the absence of
  // one: the entry stays, and its calls fail as Refused until it answers.
  if (auto* failure = std::get_if<StoreError>(&opened); failure != nullptr && !deadline.expired()) return *failure;
  // Reached with a proxy, or without one once the limit has passed. In that case the next get, set
  // or remove tries the opening again under a deadline of its own.
  return std::unique_ptr<Keychain>(new Keychain(std::move(service), account));
}

// Has three kinds of answer: the secret, an empty optional when there is no entry, and a
// StoreError when there may be one that cannot be read. A locked entry is thus not mistaken for a
// missing one.
SecretRead Keychain::get() {
  CallDeadline deadline(kKeyringAnswerLimit);
  auto proxy = service_->get(deadline.cancellable());
  if (auto* failure = std::get_if<StoreError>(&proxy)) return *failure;
  std::unique_ptr<Items> owner;
  // No SECRET_SEARCH_UNLOCK: a locked item stays locked and reads as Refused.
  auto searched =
      search(std::get<SecretService*>(proxy), account_, SECRET_SEARCH_LOAD_SECRETS, deadline.cancellable(), owner);
  if (auto* failure = std::get_if<StoreError>(&searched)) return *failure;
  const auto& all = std::get<std::vector<SecretItem*>>(searched);
  if (all.empty()) return std::optional<std::string>();
  // Nothing here ranks two matches, so neither is read; set refuses the same case.
  if (all.size() > 1) return StoreError::refused(kSeveral);
  SecretItem* item = all.front();
  if (secret_item_get_locked(item)) return StoreError::refused(kLocked);
  SecretValue* value = secret_item_get_secret(item);
  if (value == nullptr) return StoreError::refused("the keyring did not hand out the secret");
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::optional<std::string> out;
  // A secret is bytes with a length, so both the check and the copy use it. The copy has to be
  // made before the unref below, because `bytes` belongs to `value`.
  if (g_utf8_validate(bytes, static_cast<gssize>(length), nullptr)) out = std::string(bytes, length);
  secret_value_unref(value);
  if (!out) return StoreError::refused("the secret is not valid UTF-8");
  return out;
}

// Rewrites the single match in place or, when there is none, creates an item in the default
// collection. An empty SecretWrite means success.
SecretWrite Keychain::set(const std::string& secret) {
  CallDeadline deadline(kKeyringAnswerLimit);
  auto proxy = service_->get(deadline.cancellable());
  if (auto* failure = std::get_if<StoreError>(&proxy)) return *failure;
  std::unique_ptr<Items> owner;
  // The old secret is not needed for a write, so it is not loaded.
  auto searched = search(std::get<SecretService*>(proxy), account_, SECRET_SEARCH_NONE, deadline.cancellable(), owner);
  if (auto* failure = std::get_if<StoreError>(&searched)) return *failure;
  const auto& all = std::get<std::vector<SecretItem*>>(searched);
  Attributes attributes(account_);
  GError* error = nullptr;
  if (all.size() > 1) return StoreError::refused(kSeveral);

  // From here on failures go into `out` instead of returning, so that `value` and the collection
  // are released on each path.
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  SecretWrite out;
  if (all.size() == 1) {
    if (secret_item_get_locked(all.front())) {
      out = StoreError::refused(kLocked);
    } else if (!secret_item_set_secret_sync(all.front(), value, deadline.cancellable(), &error)) {
      out = take(error);
    }
  } else {
    SecretCollection* collection =
        secret_collection_for_alias_sync(std::get<SecretService*>(proxy), SECRET_COLLECTION_DEFAULT,
                                         SECRET_COLLECTION_NONE, deadline.cancellable(), &error);
    if (collection == nullptr) {
      // The lookup can return null without an error when no default collection is set. take reads
      // the error it is given, so it must not be called then.
      out = error != nullptr ? take(error) : StoreError::refused("the keyring has no default collection");
    } else {
      // Checked first so that the usual case needs no prompt to be refused.
      if (secret_collection_get_locked(collection)) {
        out = StoreError::refused(kLocked);
      } else {
        const std::string label = std::string(kAppId) + " session";
        // With REPLACE, an item with the same attributes that appeared in this collection after
        // the search is overwritten, not doubled.
        SecretItem* item = secret_item_create_sync(collection, &kSchema, attributes.get(), label.c_str(), value,
                                                   SECRET_ITEM_CREATE_REPLACE, deadline.cancellable(), &error);
        if (item == nullptr) {
          out = take(error);
        } else {
          // Drops only the local object; the stored item stays in the keyring.
          g_object_unref(item);
        }
      }
      g_object_unref(collection);
    }
  }
  secret_value_unref(value);
  return out;
}

// Deletes each match, and so also clears up the several entries that get and set refuse. Finding
// none counts as success.
SecretWrite Keychain::remove() {
  CallDeadline deadline(kKeyringAnswerLimit);
  auto proxy = service_->get(deadline.cancellable());
  if (auto* failure = std::get_if<StoreError>(&proxy)) return *failure;
  std::unique_ptr<Items> owner;
  auto searched = search(std::get<SecretService*>(proxy), account_, SECRET_SEARCH_NONE, deadline.cancellable(), owner);
  if (auto* failure = std::get_if<StoreError>(&searched)) return *failure;
  GError* error = nullptr;
  for (SecretItem* item : std::get<std::vector<SecretItem*>>(searched)) {
    // Stops at the first failure. Items deleted before it stay deleted, and a later call finds
    // only the rest.
    if (!secret_item_delete_sync(item, deadline.cancellable(), &error)) return take(error);
  }
  return std::nullopt;
}

}  // namespace drive::desktop
