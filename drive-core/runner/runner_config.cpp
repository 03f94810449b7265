/*
 * Builds a runner's first status from its config: state Starting, the folder path turned into
 * valid UTF-8, and fields not set here left at their defaults.
 */
#include "drive/runner/runner_config.h"

#include <cstddef>

#include "drive/core/utf8.h"

namespace drive {

NamespaceStatus initial_status(const RunnerConfig& config) {
  NamespaceStatus s;
  s.namespace_id = config.identity.namespace_id;
  s.organization_id = config.organization_id;
  s.organization_name = config.organization_name;
  s.kind = config.kind;
  s.drive_name = config.drive_name;
  s.folder = lossy_utf8(config.folder.native());
  s.state = SyncState::Starting;
  return s;
}

}  // namespace drive
