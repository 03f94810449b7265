// A libsecret service proxy that never shows a prompt: whenever the keyring
// answers a call with a prompt (to unlock a collection, to confirm a
// removal), the prompt is dismissed and the call fails with
// G_IO_ERROR_PERMISSION_DENIED. Internal to the keychain.
#pragma once

#include <libsecret/secret.h>

namespace drive::desktop {

// The GType of the proxy, for secret_service_open_sync.
GType no_prompt_service_type();

}  // namespace drive::desktop
