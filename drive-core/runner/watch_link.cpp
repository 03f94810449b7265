/*
 * Builds the notice for an exhausted inotify limit, reading the rescan period from its constant,
 * counted in seconds.
 */
#include "drive/runner/watch_link.h"

namespace drive {

std::string short_of_watches_message() {
  return "not every folder is watched for changes: the system's inotify watch limit "
         "(fs.inotify.max_user_watches) is reached; the folder is rescanned every " +
         std::to_string(kShortOfWatchesPeriod.count()) + " s instead";
}

}  // namespace drive
