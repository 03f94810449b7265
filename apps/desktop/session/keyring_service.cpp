/*
 * Registers a SecretService subclass whose prompt handlers fail instead of showing anything. A
 * synchronous call ends in refuse_sync, while an asynchronous one goes through refuse_async, which
 * completes a GTask that refuse_finish then unpacks. Both paths dismiss the prompt first and give
 * the same error.
 */
#include "keyring_service.h"

#include <gio/gio.h>

namespace drive::desktop {
namespace {

// GObject casts between instance and parent pointers, so the parent must be the first member, held
// by value; the class struct follows the same rule.
struct NoPromptService {
  SecretService parent;
};
struct NoPromptServiceClass {
  SecretServiceClass parent_class;
};

constexpr const char* kRefusal = "the keyring asked for a prompt; prompts are not shown";

void dismiss(SecretPrompt* prompt) {
  // Sent without a callback, so nobody waits for the reply or learns of a failure.
  g_dbus_proxy_call(reinterpret_cast<GDBusProxy*>(prompt), "Dismiss", g_variant_new("()"),
                    G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
}

GVariant* refuse_sync(SecretService*, SecretPrompt* prompt, GCancellable*, const GVariantType*, GError** error) {
  dismiss(prompt);
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, kRefusal);
  return nullptr;
}

void refuse_async(SecretService* self, SecretPrompt* prompt, const GVariantType*, GCancellable*,
                  GAsyncReadyCallback callback, gpointer user_data) {
  dismiss(prompt);
  GTask* task = g_task_new(self, nullptr, callback, user_data);
  g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "%s", kRefusal);
  // The task holds its own reference until the callback has run, so this one can go.
  g_object_unref(task);
}

GVariant* refuse_finish(SecretService*, GAsyncResult* result, GError** error) {
  return static_cast<GVariant*>(g_task_propagate_pointer(reinterpret_cast<GTask*>(result), error));
}

void class_init(gpointer klass, gpointer) {
  auto* c = static_cast<SecretServiceClass*>(klass);
  c->prompt_sync = refuse_sync;
  c->prompt_async = refuse_async;
  c->prompt_finish = refuse_finish;
}

}  // namespace

GType no_prompt_service_type() {
  // GObject refuses a second type of the same name; the static local registers it once, even with
  // several threads calling.
  static const GType type = g_type_register_static_simple(
      secret_service_get_type(), "DriveNoPromptSecretService", sizeof(NoPromptServiceClass), class_init,
      sizeof(NoPromptService), nullptr, static_cast<GTypeFlags>(0));
  return type;
}

}  // namespace drive::desktop
