// The callback of a drive folder's watcher and the event filter it applies:
// the transfer temporaries the engine writes wake nothing. Any thread.
#pragma once

#include "drive/runner/wake_channel.h"
#include "desktop/watch/folder_watcher.h"

namespace drive::sync {

// True when an event names at least one path and every one is a transfer
// temporary file (".ulodrive-" and at least 10 bytes, UTF-8).
bool only_temporaries(const watch::Event& event);
// The watcher callback: a Wake::Local for every event but those above.
watch::Callback watch(WakeSender sender);

}  // namespace drive::sync
