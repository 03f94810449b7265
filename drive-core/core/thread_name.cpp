/*
 * Names the calling thread; the name is cut first because pthread_setname_np refuses overlong
 * names.
 */
#include "drive/core/thread_name.h"

#include <pthread.h>

#include <string>

namespace drive {

void name_this_thread(std::string_view name) {
  const std::string cut(name.substr(0, kThreadNameMax));
  pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace drive
