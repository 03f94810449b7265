// The program's engine type, compiled once here for every user.
#include "drive/engine/sync_engine.h"

#include "drive/remote/http_remote.h"
#include "drive/store/store.h"

namespace drive {
template class SyncEngine<Store, HttpRemote>;
}  // namespace drive
