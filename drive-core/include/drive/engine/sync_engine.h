// The sync engine of one drive with all its steps. Include this header to
// use SyncEngine; its contract is in drive/engine/engine_core.h.
#pragma once

#include "drive/engine/engine_core.h"
#include "drive/engine/local_commit.h"
#include "drive/engine/pull.h"
#include "drive/engine/queue_steps.h"
#include "drive/engine/reconcile.h"
#include "drive/engine/shared_pull.h"

#include "drive/remote/http_remote.h"
#include "drive/store/store.h"

namespace drive {
// The program's engine type; compiled once in the engine library.
extern template class SyncEngine<Store, HttpRemote>;
using DriveEngine = SyncEngine<Store, HttpRemote>;
}  // namespace drive
