// The one executor the program builds: over the service's HTTP client.
#include "drive/executor/executor.h"

namespace drive {
template class Executor<HttpRemote>;
}
